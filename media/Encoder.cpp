/*
 * Stores the settings of the next recording, which Recorder copies out through the getters when it
 * starts one. Failures arrive through a shared ErrorSlot that keeps the last code and text, and
 * its callback turns each report into an error() signal.
 */
#include "Encoder.h"

#include "ErrorSlot.h"

// The slot is shared with the recording, which may outlive this encoder, while the callback
// captures this; that is why the destructor detaches the slot first.
Encoder::Encoder(QObject *parent)
    : QObject(parent)
    , m_errors(std::make_shared<ErrorSlot>(this, [this](int code) { emit error(Error(code)); }))
{
}

Encoder::~Encoder() { m_errors->detach(); }

// The settings are read when a recording starts; changes apply to the next one.
void Encoder::setVideoCodecSettings(const VideoCodecSettings &settings) { m_videoSettings = settings; }
VideoCodecSettings Encoder::videoCodecSettings() const { return m_videoSettings; }
void Encoder::setAudioCodecSettings(const AudioCodecSettings &settings) { m_audioSettings = settings; }
AudioCodecSettings Encoder::audioCodecSettings() const { return m_audioSettings; }
void Encoder::setVideoCodec(EncoderGlobal::VideoCodec codec) { m_videoCodec = codec; }
EncoderGlobal::VideoCodec Encoder::videoCodec() const { return m_videoCodec; }
void Encoder::setAudioCodec(EncoderGlobal::AudioCodec codec) { m_audioCodec = codec; }
EncoderGlobal::AudioCodec Encoder::audioCodec() const { return m_audioCodec; }
void Encoder::setOutputPixelFormat(EncoderGlobal::PixelFormat format) { m_pixelFormat = format; }
EncoderGlobal::PixelFormat Encoder::outputPixelFormat() const { return m_pixelFormat; }
void Encoder::setFilePath(const QString &path) { m_filePath = path; }
QString Encoder::filePath() const { return m_filePath; }
void Encoder::setVideoSize(const QSize &size) { m_videoSize = size; }
QSize Encoder::videoSize() const { return m_videoSize; }
void Encoder::setEncodingMode(EncodingMode mode) { m_mode = mode; }
Encoder::EncodingMode Encoder::encodingMode() const { return m_mode; }

// The slot holds the code as a plain int, which is cast back to Encoder::Error here.
Encoder::Error Encoder::lastError() const { return Error(m_errors->code()); }
QString Encoder::errorString() const { return m_errors->text(); }
// A caller that copies the pointer shares the slot, as Recorder does for the session's reports.
const std::shared_ptr<ErrorSlot> &Encoder::errorSlot() const { return m_errors; }
