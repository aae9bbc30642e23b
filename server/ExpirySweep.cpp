/*
 * Deletes expired videos and resumable uploads in batches while holding the store's sweep lease.
 * Each removal drops the metadata row first and touches stored bytes only when that drop
 * succeeded, so two removers never both delete the same objects. The batched loops query afresh
 * after each batch, since removed rows no longer match.
 */
#include "ExpirySweep.h"

namespace server {

bool removeVideo(MetadataStore &metadata, VideoStorage &storage, std::string_view id)
{
    if (!metadata.remove(id))
        return false;
    storage.remove(id);
    return true;
}

bool removeResumableUpload(MetadataStore &metadata, VideoStorage &storage, const ResumableRecord &record)
{
    if (!metadata.removeResumable(record.idHash))
        return false;
    // Without a partial-upload store only the record is removed.
    if (PartialUploads *partial = storage.partialUploads())
        partial->remove(record.idHash, record.storeState);
    return true;
}

std::size_t sweepExpiredResumables(MetadataStore &metadata, VideoStorage &storage, std::int64_t nowUnix, int batch,
                                   const std::function<bool()> &stop)
{
    std::size_t removed = 0;
    for (;;) {
        const auto expired = metadata.resumablesExpiredBefore(nowUnix, batch);
        for (const ResumableRecord &r : expired)
            removed += removeResumableUpload(metadata, storage, r) ? 1 : 0;
        // A short batch means nothing more matched: with batch 100, a step of 100 queries again
        // and a step of 37 ends the loop; stop is asked only between steps.
        if (int(expired.size()) < batch || stop())
            return removed;
    }
}

namespace {

std::size_t sweepVideos(MetadataStore &metadata, VideoStorage &storage, std::int64_t cutoffUnix, int batch,
                        const std::function<bool()> &stop, const std::function<void()> &onRemoved)
{
    std::size_t removed = 0;
    for (;;) {
        const auto ids = metadata.createdBefore(cutoffUnix, batch);
        for (const std::string &id : ids) {
            if (removeVideo(metadata, storage, id)) {
                ++removed;
                onRemoved();
            }
        }
        if (int(ids.size()) < batch || stop())
            return removed;
    }
}

} // namespace

SweepOutcome sweepExpired(MetadataStore &metadata, VideoStorage &storage, std::optional<std::int64_t> cutoffUnix,
                          std::int64_t nowUnix, int batch, const std::function<bool()> &stop,
                          const std::function<void()> &onRemoved)
{
    SweepOutcome out;
    const std::unique_ptr<SweepLease> lease = metadata.trySweepLease();
    // Another instance holds the lease, so nothing is touched.
    if (!lease) {
        out.skipped = true;
        return out;
    }
    if (cutoffUnix)
        out.removed = sweepVideos(metadata, storage, *cutoffUnix, batch, stop, onRemoved);
    // Uploads are swept even without a cutoff, unless stop has already asked to end.
    if (!stop())
        out.uploadsRemoved = sweepExpiredResumables(metadata, storage, nowUnix, batch, stop);
    return out;
}

} // namespace server
