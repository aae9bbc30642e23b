#pragma once

#include "AudioCodecSettings.h"
#include "EncoderGlobal.h"
#include "VideoCodecSettings.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class ErrorSlot;

// Encodes what the recorder's grabbers deliver into one MP4 file. Owned by a
// Recorder; configured by the caller, driven by Recorder::start()/stop().
// error() is emitted on the owner's thread.
class Encoder : public QObject
{
    Q_OBJECT
public:
    enum EncodingMode {
        VideoMode = 0, // picture only, no audio track
        AudioMode = 1, // reserved; not produced today
        VideoAudioMode = 2, // picture and sound
    };
    Q_ENUM(EncodingMode)

    enum Error {
        NoError = 0,
        InvalidSettingsError, // size, codec or path not usable
        FileError, // the output cannot be created or written
        EncoderError, // the codec failed
        GrabberError, // a grabber stopped the recording
    };
    Q_ENUM(Error)

    explicit Encoder(QObject *parent = nullptr);
    ~Encoder() override;

    void setVideoCodecSettings(const VideoCodecSettings &settings);
    VideoCodecSettings videoCodecSettings() const;
    void setAudioCodecSettings(const AudioCodecSettings &settings);
    AudioCodecSettings audioCodecSettings() const;
    void setVideoCodec(EncoderGlobal::VideoCodec codec);
    EncoderGlobal::VideoCodec videoCodec() const;
    void setAudioCodec(EncoderGlobal::AudioCodec codec);
    EncoderGlobal::AudioCodec audioCodec() const;
    void setOutputPixelFormat(EncoderGlobal::PixelFormat format);
    EncoderGlobal::PixelFormat outputPixelFormat() const;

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
    // Where the recording reports the encoder's failures (an Error as the
    // code), from any thread; error() follows on the owner's thread.
    const std::shared_ptr<ErrorSlot> &errorSlot() const;

signals:
    void error(Encoder::Error error);

private:
    VideoCodecSettings m_videoSettings;
    AudioCodecSettings m_audioSettings;
    EncoderGlobal::VideoCodec m_videoCodec = EncoderGlobal::H264;
    EncoderGlobal::AudioCodec m_audioCodec = EncoderGlobal::AAC;
    EncoderGlobal::PixelFormat m_pixelFormat = EncoderGlobal::YUV420P;
    QString m_filePath;
    QSize m_videoSize;
    EncodingMode m_mode = VideoMode;
    std::shared_ptr<ErrorSlot> m_errors;
};
