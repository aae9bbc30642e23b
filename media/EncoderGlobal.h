#pragma once

// Codec, pixel and sample format numbers as the overlay configures them. The
// values follow an older libavcodec numbering and are NOT the ids of the
// linked FFmpeg: the encoder maps each value by name (see CodecIds).
class EncoderGlobal
{
public:
    enum VideoCodec {
        H264 = 28,
    };

    enum AudioCodec {
        NoAudioCodec = 0,
        MP3 = 0x15001,
        // AAC-LC, FFmpeg's own encoder: the sound every browser and phone
        // plays from MP4, which MP3 is not.
        AAC = 0x15002,
    };

    enum PixelFormat {
        YUV420P = 0,
    };

    enum SampleFormat {
        SampleFormatS16 = 1,
    };

    // Codec flags in the same numbering.
    enum CodecFlag {
        LoopFilterFlag = 0x800,
    };
    enum CodecFlag2 {
        FastPSkipFlag2 = 0x100,
    };
    enum Partition {
        PartitionI4x4 = 0x01,
        PartitionP8x8 = 0x10,
    };
    enum MotionEstimationMethod {
        MotionEstimationHex = 7,
    };
};
