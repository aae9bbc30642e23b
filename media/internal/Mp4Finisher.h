#pragma once

#include <QString>

#include <cstdint>

namespace media {

// Turns the fragmented MP4 at `path` into an ordinary MP4 with its index in
// front of the media data, by copying the packets (no re-encoding) into a
// hidden file beside it and renaming that over `path` in one step. On
// failure `path` keeps the fragmented file, which still plays, and the
// hidden file is removed; `errorText` says why.
// With `endUs` (microseconds) every track ends there at the latest: the
// sound, which the encoder pads to whole frames and ends with its delay,
// stops where the picture stops.
bool finishAsIndexedMp4(const QString &path, QString *errorText, int64_t endUs = -1);

} // namespace media
