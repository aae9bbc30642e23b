#pragma once

#include <QString>

namespace trim {

// FFmpeg's own words for an error code ("No space left on device").
QString avErrorText(int code);

// "file:" in front, so that a name with a colon is never taken for a protocol.
QByteArray fileUrl(const QString &path);

} // namespace trim
