#pragma once

#include "AudioCodecSettings.h"
#include "EncoderGlobal.h"
#include "VideoCodecSettings.h"

#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

namespace media {
class RecordingSession;
}

// Encodes what the recorder's grabbers deliver into one MP4 file. Owned by a
// Recorder; configured by the caller, driven by Recorder::start()/stop().
// error() is emitted on the owner's thread.
class Encoder : public QObject
{
    Q_OBJECT
public:
    enum EncodingMode {
        VideoMode = 0,          // picture only, no audio track
        AudioMode = 1,          // reserved; not produced today
        VideoAudioMode = 2,     // picture and sound
    };
    Q_ENUM(EncodingMode)

    enum Error {
        NoError = 0,
        InvalidSettingsError,   // size, codec or path not usable
        FileError,              // the output cannot be created or written
        EncoderError,           // the codec failed
        GrabberError,           // a grabber stopped the recording
    };
    Q_ENUM(Error)

    explicit Encoder(QObject *parent = nullptr);
    ~Encoder() override;

    void setVideoCodecSettings(const VideoCodecSettings &settings);
    VideoCodecSettings videoCodecSettings() const;
    void setAudioCodecSettings(const AudioCodecSettings &settings);
    AudioCodecSettings audioCodecSettings() const;
    void setVideoCodec(EncoderGlobal::VideoCodec codec);
    void setAudioCodec(EncoderGlobal::AudioCodec codec);
    void setOutputPixelFormat(EncoderGlobal::PixelFormat format);

    void setFilePath(const QString &path);
    QString filePath() const;
    // Width and height must be even (H.264 in YUV 4:2:0). A size other than
    // the capture area's scales the picture.
    void setVideoSize(const QSize &size);
    QSize videoSize() const;
    void setEncodingMode(EncodingMode mode);
    EncodingMode encodingMode() const;

    Error lastError() const;
    // Human-readable: what failed, the path, and FFmpeg's or the system's reason.
    QString errorString() const;

signals:
    void error(Encoder::Error error);

private:
    friend class Recorder;
    friend class media::RecordingSession;
    // Thread-safe: stores the error at once and queues the signal to the
    // owner's thread.
    void reportError(Error code, const QString &text);
    void clearError();

    VideoCodecSettings m_videoSettings;
    AudioCodecSettings m_audioSettings;
    EncoderGlobal::VideoCodec m_videoCodec = EncoderGlobal::H264;
    EncoderGlobal::AudioCodec m_audioCodec = EncoderGlobal::AAC;
    EncoderGlobal::PixelFormat m_pixelFormat = EncoderGlobal::YUV420P;
    QString m_filePath;
    QSize m_videoSize;
    EncodingMode m_mode = VideoMode;

    mutable QMutex m_errorMutex;
    Error m_error = NoError;
    QString m_errorString;
};
