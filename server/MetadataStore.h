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
    std::string tokenHash; // SHA-256 of the deletion token, hex
    std::uint64_t bytes = 0;
    int width = 0;
    int height = 0;
    std::int64_t durationMs = 0;
    std::int64_t createdUnix = 0;
    bool hasPoster = false;
    std::string keyName; // the upload key it came with; empty for open uploads
};

// A key that may upload. The key itself is never kept, only its hash.
struct UploadKeyRecord {
    std::string name;
    std::string keyHash; // SHA-256 of the key, hex
    std::int64_t createdUnix = 0;
    std::int64_t revokedUnix = 0; // 0 while the key is valid
    bool revoked() const { return revokedUnix != 0; }
};

// A resumable upload between its requests. The upload's id is the only
// secret its client needs (beside its key): the record holds its hash, so
// the list alone does not let anyone continue, end or read an upload.
struct ResumableRecord {
    std::string idHash; // SHA-256 of the upload's id, hex
    std::string keyName; // the key that created it; empty for open uploads
    std::uint64_t length = 0; // bytes announced at creation
    std::uint64_t offset = 0; // bytes received and kept so far
    std::int64_t createdUnix = 0;
    std::int64_t expiresUnix = 0;
    std::string storeState; // what the video store keeps of the received bytes
    // Once the upload's answer is final: its status, then the stored
    // video's id (200) or the refusal's text, and for 200 the deletion
    // token sealed with the upload's id (never kept readable).
    int outcomeStatus = 0;
    std::string outcomeText;
    std::string outcomeSecret;
    bool finished() const { return outcomeStatus != 0; }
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
    // Every video, oldest first; only those of `keyName` when it is given.
    virtual std::vector<VideoRecord> videos(const std::optional<std::string> &keyName) = 0;
    // Bytes of the videos stored with `keyName` at or after the given time.
    virtual std::uint64_t bytesStoredWithKeySince(std::string_view keyName, std::int64_t unixSeconds) = 0;

    // False when a key of that name exists (also a revoked one: names are
    // never reused, so a video's key name always means one key).
    virtual bool addKey(const UploadKeyRecord &key) = 0;
    // Every key, revoked ones too, by name.
    virtual std::vector<UploadKeyRecord> keys() = 0;
    // False when there is no valid key of that name.
    virtual bool revokeKey(std::string_view name, std::int64_t unixSeconds) = 0;

    virtual void addResumable(const ResumableRecord &record) = 0;
    virtual std::optional<ResumableRecord> findResumable(std::string_view idHash) = 0;
    // Moves the offset from `from` to `to` and keeps the store's state with
    // it, only while the offset is still `from` and the upload unfinished:
    // of two instances taking the same bytes, one wins. False otherwise.
    virtual bool advanceResumable(std::string_view idHash, std::uint64_t from, std::uint64_t to,
                                  std::string_view storeState) = 0;
    // Records the final answer unless one is recorded; false then.
    virtual bool finishResumable(std::string_view idHash, int status, std::string_view text,
                                 std::string_view secret) = 0;
    // False when there was no such row.
    virtual bool removeResumable(std::string_view idHash) = 0;
    // At most `limit` uploads whose time ran out before the given time.
    virtual std::vector<ResumableRecord> resumablesExpiredBefore(std::int64_t unixSeconds, int limit) = 0;
};

} // namespace server
