#pragma once

#include "AudioCodecSettings.h"
#include "AudioFormat.h"
#include "EngineError.h"
#include "Encoder.h"
#include "FfmpegHandles.h"
#include "VideoCodecSettings.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace media {

// The file being recorded: the H.264 and sound (AAC or MP3) encoders and the
// MP4 muxer, writing fragmented MP4 (a fragment about every second) so that a
// recording cut short by a crash or a kill still plays up to its last
// fragment.
// Not thread-safe: used by the encoding thread only.
class OutputFile
{
public:
    struct Config {
        QString path;
        QSize videoSize;
        int frameIntervalMs = 50;
        int videoCodec = EncoderGlobal::H264;
        int pixelFormat = EncoderGlobal::YUV420P;
        VideoCodecSettings video;
        bool withAudio = false;
        int audioCodec = EncoderGlobal::AAC;
        AudioCodecSettings audio;
    };
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks the settings, opens the encoders and creates the file.
    static std::unique_ptr<OutputFile> open(const Config &config, EngineError *failure);

    // A converter from the screen's 32-bit BGRX pictures of `sourceSize` to
    // frames this file takes, with the colour matrix and range its stream is
    // tagged with. Thread-safe (the converter it returns is not).
    static SwsContextPtr makeConverter(const QSize &sourceSize, const QSize &videoSize, AVPixelFormat format);
    AVPixelFormat videoPixelFormat() const;
    // A frame of the encoder's picture format and size, for the caller's pool.
    AvFramePtr allocateVideoFrame() const;

    // `pts` counts frame intervals since the start. A `repeat` shows the same
    // as the picture before it: it may be shown later than `pts`, though
    // before the next picture, and it ends the fragment being written.
    bool writeVideo(const AVFrame *frame, int64_t pts, bool repeat, EngineError *failure);
    // Interleaved samples in the format of the audio settings.
    bool writeAudio(const uint8_t *samples, int count, EngineError *failure);
    bool writeSilence(int64_t count, EngineError *failure);
    int64_t videoFramesWritten() const;
    // The tick up to which the encoder has let the picture out for the file
    // (where a picture it let out is shown, repeats moved as they are); -1
    // before the first.
    int64_t videoEndIndex() const;
    int64_t audioSamplesWritten() const;

    // Drains the encoders, writes the trailer and closes the file. Always
    // runs to the end, even after a failure, so the file is as complete as
    // it can be; reports the first failure.
    bool finish(EngineError *failure);

private:
    OutputFile();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace media
