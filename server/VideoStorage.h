#pragma once

#include <cstdint>
#include "PartialUploads.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

enum class ObjectKind { Video, Poster };

// The store cannot take or give objects now (unreachable, our keys refused,
// an error answer): the client may try again later, so it is a 503.
class StorageUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One stored file opened for reading.
class StoredObject
{
public:
    virtual ~StoredObject() = default;
    virtual std::uint64_t size() const = 0;
    virtual std::int64_t modifiedUnix() const = 0;
    // A descriptor the kernel can send from (sendfile), or -1.
    virtual int descriptor() const { return -1; }
    // Reads up to `n` bytes at `offset`; 0 at the end; throws on failure.
    virtual std::size_t readAt(std::uint64_t offset, char *buffer, std::size_t n) const = 0;
};

// Where finished videos and posters live. Uploads are first written as
// local files in temporaryFolder(), checked, then handed over with store().
// Implementations are thread-safe.
class VideoStorage
{
public:
    virtual ~VideoStorage() = default;
    virtual std::filesystem::path temporaryFolder() const = 0;
    // Takes over a complete local file (the caller has synced it) as the
    // object; visible to open() only once it is whole. Throws on failure.
    virtual void store(const std::filesystem::path &localFile, std::string_view id, ObjectKind kind) = 0;
    // nullptr when there is no such object.
    virtual std::unique_ptr<StoredObject> open(std::string_view id, ObjectKind kind) const = 0;
    // Removes both objects of the video; missing ones are not an error.
    virtual void remove(std::string_view id) = 0;
    // Removes what an interrupted earlier run left in the temporary folder.
    virtual void removeLeftovers() = 0;
    // The IDs that have at least one stored object.
    virtual std::vector<std::string> storedIds() const = 0;
    // Room left for new uploads, in bytes.
    virtual std::uint64_t freeBytes() const = 0;
    // Where the bytes of resumable uploads wait between their requests
    // (removeLeftovers() leaves them alone); nullptr when this store
    // offers none.
    virtual PartialUploads *partialUploads() { return nullptr; }
};

} // namespace server
