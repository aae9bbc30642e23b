#pragma once

#include "MetadataStore.h"
#include "VideoStorage.h"

namespace server {

// Removes stored files that have no row: left by a crash between storing an
// upload and listing it (its client never got a link), or by a deletion
// whose file removal failed after the row was gone. Such files can never
// be served. Returns how many videos were removed.
std::size_t removeUnlistedVideos(VideoStorage &storage, MetadataStore &metadata);

} // namespace server
