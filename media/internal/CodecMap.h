#pragma once

#include "EncoderGlobal.h"
#include "VideoCodecSettings.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include <QString>

namespace media {

// The one place where the engine's public numbers meet the linked FFmpeg's
// ids. Every entry names both sides; no number is ever cast into an FFmpeg
// enum. A value not in the table is reported as unsupported.
struct VideoCodecEntry {
    EncoderGlobal::VideoCodec ours;
    AVCodecID id;
    const char *encoderName; // the implementation we drive, by name
};
struct AudioCodecEntry {
    EncoderGlobal::AudioCodec ours;
    AVCodecID id;
    const char *encoderName;
    int sampleRate; // Hz, what the sound is captured and encoded at
    int stereoBitRate; // bit/s for two channels; one channel gets half
};

const VideoCodecEntry *findVideoCodec(int ours);
const AudioCodecEntry *findAudioCodec(int ours);
// AV_PIX_FMT_NONE / AV_SAMPLE_FMT_NONE when the value is unknown.
AVPixelFormat pixelFormatFor(int ours);
AVSampleFormat sampleFormatFor(int ours);

// The libx264 options for a set of tuning values, as an "x264-params" string
// ("key=value:key=value") plus the preset it refines. Pure, so the mapping can
// be read and tested in one place.
struct X264Options {
    QString preset;
    QString params;
};
X264Options x264OptionsFor(const VideoCodecSettings &s);

} // namespace media
