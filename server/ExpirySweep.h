#pragma once

#include "MetadataStore.h"
#include "VideoStorage.h"

#include <functional>
#include <string_view>

namespace server {

// Removes one video: its row first, so it is gone for every reader at
// once, then its objects, and those only when this call removed the row.
// Of two instances removing the same video, only one deletes its objects.
// False when there was no row. Throws on failure; objects left behind by
// a failed removal are taken by removeUnlistedVideos later.
bool removeVideo(MetadataStore &metadata, VideoStorage &storage, std::string_view id);

struct SweepOutcome {
    std::size_t removed = 0;
    bool skipped = false;  // another instance was sweeping
};

// Removes the videos created before `cutoffUnix`, `batch` rows per step,
// while holding the sweep lease; `stop` ends it between steps and
// `onRemoved` is told of every video this call removed.
SweepOutcome sweepExpired(MetadataStore &metadata, VideoStorage &storage, std::int64_t cutoffUnix, int batch,
                          const std::function<bool()> &stop, const std::function<void()> &onRemoved);

} // namespace server
