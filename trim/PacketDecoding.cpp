/*
 * Runs FFmpeg's send/receive decoding loop for one packet, or for the final drain, and passes each
 * decoded frame to a caller's callback. decodePacket sends the packet. If the decoder refuses it
 * with EAGAIN, it first empties the pending frames and then sends again. It then collects every
 * frame receiveFrames yields. Any FFmpeg error, or a false from the callback, stops it with
 * errorText set.
 */
#include "PacketDecoding.h"

#include "FfmpegText.h"

namespace trim {

namespace {

QString decodeError(const QString &what, int code)
{
    return QStringLiteral("Cannot decode the recording's %1: %2.").arg(what, avErrorText(code));
}

bool receiveFrames(AVCodecContext *decoder, AVFrame *frame, const QString &what, const FrameTaker &take,
                   QString *errorText)
{
    for (;;) {
        const int ret = avcodec_receive_frame(decoder, frame);
        // EAGAIN means the decoder wants more input, and EOF that a drain is finished; either one
        // ends this round with success.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            *errorText = decodeError(what, ret);
            return false;
        }
        const bool ok = take(frame, errorText);
        // The frame is unreferenced whether or not take succeeded, so the shared frame is empty
        // for the next receive.
        av_frame_unref(frame);
        if (!ok)
            return false;
    }
}

} // namespace

bool decodePacket(AVCodecContext *decoder, const AVPacket *packet, AVFrame *frame, const QString &what,
                  const FrameTaker &take, QString *errorText)
{
    int ret = avcodec_send_packet(decoder, packet);
    // A decoder that holds finished frames takes the packet once they are out.
    if (ret == AVERROR(EAGAIN)) {
        if (!receiveFrames(decoder, frame, what, take, errorText))
            return false;
        // The retry's result goes through the same check below, where any negative code other than
        // EOF on a drain is reported.
        ret = avcodec_send_packet(decoder, packet);
    }
    // Draining twice is harmless: the second end finds nothing left.
    if (ret < 0 && !(packet == nullptr && ret == AVERROR_EOF)) {
        *errorText = decodeError(what, ret);
        return false;
    }
    return receiveFrames(decoder, frame, what, take, errorText);
}

} // namespace trim
