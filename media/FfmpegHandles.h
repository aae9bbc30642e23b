#pragma once

// Owning handles for the FFmpeg objects the engine uses. Each one frees its
// object exactly once, whatever path the code leaves by.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace media {

struct AvFrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct AvPacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct AvCodecContextDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct SwsContextDeleter {
    void operator()(SwsContext *c) const { sws_freeContext(c); }
};
struct SwrContextDeleter {
    void operator()(SwrContext *c) const { swr_free(&c); }
};
struct AvAudioFifoDeleter {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
struct AvDictionaryDeleter {
    void operator()(AVDictionary *d) const { av_dict_free(&d); }
};

using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AvAudioFifoPtr = std::unique_ptr<AVAudioFifo, AvAudioFifoDeleter>;

// An output context with its file: the file is closed (if the muxer opened
// it) before the context is freed.
struct AvOutputDeleter {
    void operator()(AVFormatContext *c) const
    {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputDeleter>;

struct AvInputDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputDeleter>;

// An AVDictionary filled by the caller and freed here; av_dict_set wants the
// address of the raw pointer, hence the small class instead of a unique_ptr.
class AvDictionary
{
public:
    AvDictionary() = default;
    ~AvDictionary() { av_dict_free(&m_dict); }
    AvDictionary(const AvDictionary &) = delete;
    AvDictionary &operator=(const AvDictionary &) = delete;

    void set(const char *key, const char *value) { av_dict_set(&m_dict, key, value, 0); }
    AVDictionary **address() { return &m_dict; }
    // The first key left unused by the call the dictionary was passed to.
    const char *firstKey() const
    {
        const AVDictionaryEntry *e = av_dict_get(m_dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        return e ? e->key : nullptr;
    }

private:
    AVDictionary *m_dict = nullptr;
};

} // namespace media
