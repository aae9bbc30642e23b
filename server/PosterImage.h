#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <optional>
#include <string>

namespace server {

// A decoded picture as the video's poster: JPEG bytes, no larger than
// 1280x1280, keeping the aspect. Nothing, with `why`, on failure.
std::optional<std::string> posterJpeg(const AVFrame *picture, std::string &why);

} // namespace server
