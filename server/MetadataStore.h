#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct VideoRecord {
    std::string id;
    std::string tokenHash;      // SHA-256 of the deletion token, hex
    std::uint64_t bytes = 0;
    int width = 0;
    int height = 0;
    std::int64_t durationMs = 0;
    std::int64_t createdUnix = 0;
    bool hasPoster = false;
};

// The database cannot be reached now (down, restarting, refusing our
// connections): the client may try again later, so it is a 503.
class MetadataUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Held by the one instance that sweeps expired videos at a time (across
// processes and machines sharing the list); released when destroyed.
class SweepLease
{
public:
    virtual ~SweepLease() = default;
};

// The list of videos. Implementations are thread-safe and throw
// std::runtime_error with the database's own text on failure.
class MetadataStore
{
public:
    virtual ~MetadataStore() = default;
    virtual void add(const VideoRecord &record) = 0;
    virtual std::optional<VideoRecord> find(std::string_view id) = 0;
    // False when there was no such row.
    virtual bool remove(std::string_view id) = 0;
    // At most `limit` IDs of videos created before the given time.
    virtual std::vector<std::string> createdBefore(std::int64_t unixSeconds, int limit) = 0;
    virtual std::int64_t count() = 0;
    // nullptr while another instance holds the sweep.
    virtual std::unique_ptr<SweepLease> trySweepLease() = 0;
};

} // namespace server
