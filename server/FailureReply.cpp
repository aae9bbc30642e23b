/*
 * Maps a caught exception to a reply by its dynamic type, testing store unavailability before
 * database unavailability, and logs one line to stderr in every case.
 */
#include "FailureReply.h"

#include "MetadataStore.h"
#include "VideoStorage.h"

#include <cstdio>

namespace server {

bool storageDown(const std::exception &e) { return dynamic_cast<const StorageUnavailable *>(&e) != nullptr; }

Reply failureReply(const std::exception &e, std::string_view logPrefix, std::string otherText)
{
    const bool storeDown = storageDown(e);
    // The prefix is printed by length, as a string_view need not end in a null byte.
    std::fprintf(stderr, "%.*s%s%s\n", int(logPrefix.size()), logPrefix.data(),
                 storeDown ? "the video store is not available: " : "", e.what());
    if (storeDown)
        return Reply::text(503, "The video store is not available now. Please try again later.\n");
    if (dynamic_cast<const MetadataUnavailable *>(&e))
        return Reply::text(503, "The service's database is not available now. Please try again later.\n");
    return Reply::text(500, std::move(otherText));
}

} // namespace server
