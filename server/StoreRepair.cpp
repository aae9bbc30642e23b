#include "StoreRepair.h"

#include <cstdio>

namespace server {

std::size_t removeUnlistedVideos(VideoStorage &storage, MetadataStore &metadata)
{
    std::size_t removed = 0;
    std::vector<std::string> ids;
    try {
        ids = storage.storedIds();
    } catch (const StorageUnavailable &e) {
        // The next start tries again; meanwhile the service runs.
        std::fprintf(stderr, "vidlark-server: cannot look for unlisted videos: %s\n", e.what());
        return 0;
    }
    for (const std::string &id : ids) {
        if (metadata.find(id))
            continue;
        storage.remove(id);
        ++removed;
    }
    if (removed > 0)
        std::fprintf(stderr, "vidlark-server: removed %zu stored videos that were not in the list\n", removed);
    return removed;
}

} // namespace server
