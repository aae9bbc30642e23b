/*
 * Turns one decoded frame into JPEG bytes for a poster. posterJpeg first scales the frame and
 * converts it to full-range YUV 4:2:0 within the 1280-pixel bound, then gives that new frame to a
 * one-shot MJPEG encoder. Each step reports failure as an empty result with its reason in `why`.
 * The encoder only ever sees the scaled frame, never the caller's.
 */
#include "PosterImage.h"

#include "FfmpegHandles.h"

namespace server {

using media::AvCodecContextPtr;
using media::AvFramePtr;
using media::AvPacketPtr;
using media::SwsContextPtr;

namespace {

// Posters are previews: a full-size 4K still would only cost bandwidth.
constexpr int kPosterMaxSide = 1280;
// MJPEG quality scale, 2 (best) to 31: 3 is visually clean at a fraction of
// the size of 2.
constexpr int kPosterQScale = 3;

// Only a picture with a side over 1280 is shrunk, by the factor that brings its longer side to
// 1280. Both sides then round down to even, since 4:2:0 halves chroma in each direction. Example:
// 2560x1442 gives f = 0.5, so 1280x721, then 1280x720.
AvFramePtr scaleForJpeg(const AVFrame *src, std::string &why)
{
    int w = src->width, h = src->height;
    if (w > kPosterMaxSide || h > kPosterMaxSide) {
        const double f = double(kPosterMaxSide) / (w > h ? w : h);
        w = int(w * f) & ~1;
        h = int(h * f) & ~1;
    }
    // A very thin picture can shrink a side to 0: 5000x1 gives 1 x 0.256, which truncates to 0.
    // The floor of 2 keeps the size valid. A picture within bounds keeps its size, odd sides
    // included.
    w = w < 2 ? 2 : w;
    h = h < 2 ? 2 : h;
    AvFramePtr out(av_frame_alloc());
    out->format = AV_PIX_FMT_YUVJ420P;
    out->width = w;
    out->height = h;
    SwsContextPtr sws(sws_getContext(src->width, src->height, AVPixelFormat(src->format), w, h, AV_PIX_FMT_YUVJ420P,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws || av_frame_get_buffer(out.get(), 0) < 0) {
        why = "cannot convert the picture";
        return nullptr;
    }
    if (sws_scale(sws.get(), src->data, src->linesize, 0, src->height, out->data, out->linesize) <= 0) {
        why = "cannot convert the picture";
        return nullptr;
    }
    return out;
}

// Opens an MJPEG encoder for this one picture at a fixed quantiser. AV_CODEC_FLAG_QSCALE with
// global_quality, given in lambda units, selects scale 3 instead of a bit rate.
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
    // The encoder will not open without a time base, so one is set even for a single still.
    enc->time_base = AVRational {1, 25};
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * kPosterQScale;
    if (avcodec_open2(enc.get(), mjpeg, nullptr) < 0) {
        why = "cannot open the JPEG encoder";
        return std::nullopt;
    }
    // The picture is const, so the per-frame quality and the intra type go on a clone, which
    // shares the picture's data buffers.
    AvFramePtr frame(av_frame_clone(picture));
    frame->quality = enc->global_quality;
    frame->pict_type = AV_PICTURE_TYPE_I;
    AvPacketPtr pkt(av_packet_alloc());
    // One frame is sent and one packet received. The code expects MJPEG to give the packet at
    // once, without a flush.
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_receive_packet(enc.get(), pkt.get()) < 0) {
        why = "cannot encode the poster";
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char *>(pkt->data), std::size_t(pkt->size));
}

} // namespace

std::optional<std::string> posterJpeg(const AVFrame *picture, std::string &why)
{
    AvFramePtr scaled = scaleForJpeg(picture, why);
    if (!scaled)
        return std::nullopt;
    return encodeJpeg(scaled.get(), why);
}

} // namespace server
