#include "ExpirySweep.h"

namespace server {

bool removeVideo(MetadataStore &metadata, VideoStorage &storage, std::string_view id)
{
    if (!metadata.remove(id))
        return false;
    storage.remove(id);
    return true;
}

SweepOutcome sweepExpired(MetadataStore &metadata, VideoStorage &storage, std::int64_t cutoffUnix, int batch,
                          const std::function<bool()> &stop, const std::function<void()> &onRemoved)
{
    SweepOutcome out;
    const std::unique_ptr<SweepLease> lease = metadata.trySweepLease();
    if (!lease) {
        out.skipped = true;
        return out;
    }
    for (;;) {
        const auto ids = metadata.createdBefore(cutoffUnix, batch);
        for (const std::string &id : ids) {
            if (removeVideo(metadata, storage, id)) {
                ++out.removed;
                onRemoved();
            }
        }
        if (int(ids.size()) < batch || stop())
            return out;
    }
}

} // namespace server
