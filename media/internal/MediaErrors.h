#pragma once

#include <QString>

namespace media {

// FFmpeg's own text for an AVERROR code ("No such file or directory").
QString avErrorText(int averror);
// The C library's text for an errno value, thread-safe.
QString systemErrorText(int errnum);

} // namespace media
