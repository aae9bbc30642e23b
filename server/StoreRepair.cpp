/*
 * Walks every id the storage holds and removes those the metadata store does not list, unless an
 * object of that video was written within the grace period.
 */
#include "StoreRepair.h"

#include <cstdio>

namespace server {

namespace {

// The newest write time of the video's objects; nullopt when both are gone.
std::optional<std::int64_t> storedUnix(const VideoStorage &storage, const std::string &id)
{
    std::optional<std::int64_t> newest;
    for (ObjectKind kind : {ObjectKind::Video, ObjectKind::Poster}) {
        if (const auto object = storage.open(id, kind))
            newest = std::max(newest.value_or(object->modifiedUnix()), object->modifiedUnix());
    }
    return newest;
}

} // namespace

std::size_t removeUnlistedVideos(VideoStorage &storage, MetadataStore &metadata, std::int64_t storedBeforeUnix)
{
    std::size_t removed = 0;
    std::vector<std::string> ids;
    // Only StorageUnavailable is caught here; other errors from listing, and any from find or
    // remove, reach the caller.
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
        const auto stored = storedUnix(storage, id);
        // A video whose objects both vanished has no time and is removed. E.g. with
        // storedBeforeUnix = now - 3600, a video written ten minutes ago is kept.
        if (stored && *stored >= storedBeforeUnix)
            continue;
        storage.remove(id);
        ++removed;
    }
    if (removed > 0)
        std::fprintf(stderr, "vidlark-server: removed %zu stored videos that were not in the list\n", removed);
    return removed;
}

} // namespace server
