#pragma once

#include <QString>

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace trim {

// Takes one decoded frame; false stops the decoding with `errorText` set.
using FrameTaker = std::function<bool(AVFrame *frame, QString *errorText)>;

// Sends `packet` (null: the end, to drain the decoder) to `decoder` and hands
// every frame that comes out to `take`, through `frame`, which is emptied
// after each. `what` names the track in errors ("pictures", "sound").
bool decodePacket(AVCodecContext *decoder, const AVPacket *packet, AVFrame *frame, const QString &what,
                  const FrameTaker &take, QString *errorText);

} // namespace trim
