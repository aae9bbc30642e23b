#pragma once

#include "MetadataStore.h"
#include "VideoStorage.h"

#include <cstdint>

namespace server {

// Removes stored files that have no row: left by a crash between storing an
// upload and listing it (its client never got a link), or by a deletion
// whose file removal failed after the row was gone. Such files can never
// be served. Files written at or after `storedBeforeUnix` are left alone:
// another instance sharing the store may be about to list them. Returns
// how many videos were removed.
std::size_t removeUnlistedVideos(VideoStorage &storage, MetadataStore &metadata, std::int64_t storedBeforeUnix);

// How long a stored video may wait for its row before it counts as left
// over: listing follows storing within moments, so an hour is far beyond
// any live upload.
constexpr std::int64_t kUnlistedGraceS = 3600;

} // namespace server
