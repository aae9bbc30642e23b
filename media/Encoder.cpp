#include "Encoder.h"

Encoder::Encoder(QObject *parent)
    : QObject(parent)
{
}

Encoder::~Encoder() = default;

// The settings are read when a recording starts; changes apply to the next one.
void Encoder::setVideoCodecSettings(const VideoCodecSettings &settings) { m_videoSettings = settings; }
VideoCodecSettings Encoder::videoCodecSettings() const { return m_videoSettings; }
void Encoder::setAudioCodecSettings(const AudioCodecSettings &settings) { m_audioSettings = settings; }
AudioCodecSettings Encoder::audioCodecSettings() const { return m_audioSettings; }
void Encoder::setVideoCodec(EncoderGlobal::VideoCodec codec) { m_videoCodec = codec; }
void Encoder::setAudioCodec(EncoderGlobal::AudioCodec codec) { m_audioCodec = codec; }
void Encoder::setOutputPixelFormat(EncoderGlobal::PixelFormat format) { m_pixelFormat = format; }
void Encoder::setFilePath(const QString &path) { m_filePath = path; }
QString Encoder::filePath() const { return m_filePath; }
void Encoder::setVideoSize(const QSize &size) { m_videoSize = size; }
QSize Encoder::videoSize() const { return m_videoSize; }
void Encoder::setEncodingMode(EncodingMode mode) { m_mode = mode; }
Encoder::EncodingMode Encoder::encodingMode() const { return m_mode; }

Encoder::Error Encoder::lastError() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_error;
}

QString Encoder::errorString() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_errorString;
}

void Encoder::reportError(Error code, const QString &text)
{
    {
        QMutexLocker lock(&m_errorMutex);
        m_error = code;
        m_errorString = text;
    }
    QMetaObject::invokeMethod(
        this, [this, code] { emit error(code); }, Qt::QueuedConnection);
}

void Encoder::clearError()
{
    QMutexLocker lock(&m_errorMutex);
    m_error = NoError;
    m_errorString.clear();
}
