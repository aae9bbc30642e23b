#include "MediaCheck.h"

#include "FfmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <memory>

namespace server {

using media::AvCodecContextPtr;
using media::AvFramePtr;
using media::AvInputPtr;
using media::AvPacketPtr;
using media::SwsContextPtr;

namespace {

// Posters are previews: a full-size 4K still would only cost bandwidth.
constexpr int kPosterMaxSide = 1280;
// MJPEG quality scale, 2 (best) to 31: 3 is visually clean at a fraction of
// the size of 2.
constexpr int kPosterQScale = 3;
// Pictures before the first one that decodes (a stream may start with
// pictures that need missing references): past this the file is broken.
constexpr int kMaxPacketsForFirstPicture = 500;

std::string avError(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

AvInputPtr openMp4(const std::filesystem::path &file, std::string &why)
{
    const AVInputFormat *mp4 = av_find_input_format("mp4");
    if (!mp4) {
        why = "this FFmpeg has no MP4 reader";
        return nullptr;
    }
    media::AvDictionary options;
    options.set("protocol_whitelist", "file");
    AVFormatContext *raw = nullptr;
    const int err = avformat_open_input(&raw, file.c_str(), mp4, options.address());
    if (err < 0) {
        why = "not an MP4 file (" + avError(err) + ")";
        return nullptr;
    }
    return AvInputPtr(raw);
}

// A file whose sample tables name bytes it does not have stops playing
// where the data ends (an upload of a file that was still being written).
bool cutShort(AVFormatContext *in)
{
    const std::int64_t size = avio_size(in->pb);
    if (size < 0)
        return false;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const int n = avformat_index_get_entries_count(in->streams[i]);
        const AVIndexEntry *last = n > 0 ? avformat_index_get_entry(in->streams[i], n - 1) : nullptr;
        if (last && last->pos + last->size > size)
            return true;
    }
    return false;
}

} // namespace

std::optional<MediaInfo> checkMp4H264(const std::filesystem::path &file, std::string &why)
{
    AvInputPtr in = openMp4(file, why);
    if (!in)
        return std::nullopt;
    const int err = avformat_find_stream_info(in.get(), nullptr);
    if (err < 0) {
        why = "unreadable MP4 file (" + avError(err) + ")";
        return std::nullopt;
    }
    const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        why = "the file has no video";
        return std::nullopt;
    }
    const AVCodecParameters *par = in->streams[index]->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264) {
        why = std::string("the video is ") + avcodec_get_name(par->codec_id) + ", not H.264";
        return std::nullopt;
    }
    if (par->width <= 0 || par->height <= 0) {
        why = "the video has no picture size";
        return std::nullopt;
    }
    if (cutShort(in.get())) {
        why = "the file is cut short: its index points past its end";
        return std::nullopt;
    }
    MediaInfo info;
    info.width = par->width;
    info.height = par->height;
    if (in->duration > 0)
        info.durationMs = in->duration / (AV_TIME_BASE / 1000);
    return info;
}

namespace {

struct Decoder {
    AvInputPtr in;
    AvCodecContextPtr codec;
    int stream = -1;
};

bool openDecoder(const std::filesystem::path &video, Decoder &d, std::string &why)
{
    d.in = openMp4(video, why);
    if (!d.in)
        return false;
    if (avformat_find_stream_info(d.in.get(), nullptr) < 0) {
        why = "unreadable MP4 file";
        return false;
    }
    const AVCodec *codec = nullptr;
    d.stream = av_find_best_stream(d.in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec) {
        why = "no video decoder";
        return false;
    }
    d.codec.reset(avcodec_alloc_context3(codec));
    if (!d.codec || avcodec_parameters_to_context(d.codec.get(), d.in->streams[d.stream]->codecpar) < 0) {
        why = "cannot set up the decoder";
        return false;
    }
    // One picture is all we need: a single thread keeps memory small.
    d.codec->thread_count = 1;
    const int err = avcodec_open2(d.codec.get(), codec, nullptr);
    if (err < 0) {
        why = "cannot open the decoder (" + avError(err) + ")";
        return false;
    }
    return true;
}

AvFramePtr firstPicture(Decoder &d, std::string &why)
{
    AvPacketPtr pkt(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    int packets = 0;
    bool flushed = false;
    while (!flushed && packets < kMaxPacketsForFirstPicture) {
        const int rd = av_read_frame(d.in.get(), pkt.get());
        if (rd < 0) {
            avcodec_send_packet(d.codec.get(), nullptr);  // drain what is buffered
            flushed = true;
        } else if (pkt->stream_index == d.stream) {
            ++packets;
            avcodec_send_packet(d.codec.get(), pkt.get());
        }
        av_packet_unref(pkt.get());
        if (avcodec_receive_frame(d.codec.get(), frame.get()) == 0)
            return frame;
    }
    why = "no picture could be decoded";
    return nullptr;
}

AvFramePtr scaleForJpeg(const AVFrame *src, std::string &why)
{
    int w = src->width, h = src->height;
    if (w > kPosterMaxSide || h > kPosterMaxSide) {
        const double f = double(kPosterMaxSide) / (w > h ? w : h);
        w = int(w * f) & ~1;
        h = int(h * f) & ~1;
    }
    w = w < 2 ? 2 : w;
    h = h < 2 ? 2 : h;
    AvFramePtr out(av_frame_alloc());
    out->format = AV_PIX_FMT_YUVJ420P;
    out->width = w;
    out->height = h;
    SwsContextPtr sws(sws_getContext(src->width, src->height, AVPixelFormat(src->format), w, h,
                                     AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws || av_frame_get_buffer(out.get(), 0) < 0) {
        why = "cannot convert the picture";
        return nullptr;
    }
    sws_scale(sws.get(), src->data, src->linesize, 0, src->height, out->data, out->linesize);
    return out;
}

std::optional<std::string> encodeJpeg(const AVFrame *picture, std::string &why)
{
    const AVCodec *mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AvCodecContextPtr enc(mjpeg ? avcodec_alloc_context3(mjpeg) : nullptr);
    if (!enc) {
        why = "no JPEG encoder";
        return std::nullopt;
    }
    enc->width = picture->width;
    enc->height = picture->height;
    enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    enc->time_base = AVRational{1, 25};
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * kPosterQScale;
    if (avcodec_open2(enc.get(), mjpeg, nullptr) < 0) {
        why = "cannot open the JPEG encoder";
        return std::nullopt;
    }
    AvFramePtr frame(av_frame_clone(picture));
    frame->quality = enc->global_quality;
    frame->pict_type = AV_PICTURE_TYPE_I;
    AvPacketPtr pkt(av_packet_alloc());
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_receive_packet(enc.get(), pkt.get()) < 0) {
        why = "cannot encode the poster";
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char *>(pkt->data), std::size_t(pkt->size));
}

} // namespace

std::optional<std::string> makePoster(const std::filesystem::path &video, std::string &why)
{
    Decoder d;
    if (!openDecoder(video, d, why))
        return std::nullopt;
    AvFramePtr picture = firstPicture(d, why);
    if (!picture)
        return std::nullopt;
    AvFramePtr scaled = scaleForJpeg(picture.get(), why);
    if (!scaled)
        return std::nullopt;
    return encodeJpeg(scaled.get(), why);
}

} // namespace server
