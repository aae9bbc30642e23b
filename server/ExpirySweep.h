#pragma once

#include "MetadataStore.h"
#include "VideoStorage.h"

#include <functional>
#include <optional>
#include <string_view>

namespace server {

// Removes one video: its row first, so it is gone for every reader at
// once, then its objects, and those only when this call removed the row.
// Of two instances removing the same video, only one deletes its objects.
// False when there was no row. Throws on failure; objects left behind by
// a failed removal are taken by removeUnlistedVideos later.
bool removeVideo(MetadataStore &metadata, VideoStorage &storage, std::string_view id);

// Removes one resumable upload: its record, then the bytes it kept (only
// when this call removed the record). False when there was no record.
bool removeResumableUpload(MetadataStore &metadata, VideoStorage &storage, const ResumableRecord &record);

// Removes the resumable uploads whose time ran out before `nowUnix` (kept
// bytes and records), `batch` per step, until none is left or `stop`
// says so; how many it removed. Run it under the sweep lease.
std::size_t sweepExpiredResumables(MetadataStore &metadata, VideoStorage &storage, std::int64_t nowUnix, int batch,
                                   const std::function<bool()> &stop);

struct SweepOutcome {
    std::size_t removed = 0;
    std::size_t uploadsRemoved = 0; // resumable uploads whose time ran out
    bool skipped = false; // another instance was sweeping
};

// Removes the videos created before `cutoffUnix` (when given), `batch`
// rows per step, and the resumable uploads expired by `nowUnix`, while
// holding the sweep lease; `stop` ends it between steps and `onRemoved` is
// told of every video this call removed.
SweepOutcome sweepExpired(MetadataStore &metadata, VideoStorage &storage, std::optional<std::int64_t> cutoffUnix,
                          std::int64_t nowUnix, int batch, const std::function<bool()> &stop,
                          const std::function<void()> &onRemoved);

} // namespace server
