#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace server {

// Unfinished uploads, and the answers of finished ones, are kept this
// long after their creation: a day covers a laptop closed overnight.
constexpr std::int64_t kResumableLifetimeS = 24 * 3600;
// Bytes of an upload created longer ago than this have outlived any
// record (the sweep removes them with it): only a crash between making
// them and recording them, or a removal that failed, leaves such behind.
// The hour's margin spares an upload a clock step or a slow sweep.
constexpr std::int64_t kPartialLeftoverAgeS = kResumableLifetimeS + 3600;

// Where a video store keeps the bytes of resumable uploads between their
// requests. Each upload is named by its id's hash; `state` is what the
// store needs to find its bytes again, kept in the upload's record, so
// any instance sharing the store and the record can go on with it.
// Implementations are thread-safe; all calls may block (run them on the
// pool) and throw on failure.
class PartialUploads
{
public:
    // The next bytes of one upload, written as they arrive.
    class Writer
    {
    public:
        virtual ~Writer() = default;
        // 0 on success, else the errno of the failed write.
        virtual int write(std::string_view bytes) = 0;
        // The body ended (`whole`) or broke off: keeps what the store can
        // keep of it and gives the upload's new state; kept() says how many
        // bytes that was. 0 or the errno of a failed local write.
        virtual int keep(bool whole, std::string &state) = 0;
        virtual std::uint64_t kept() const = 0;
        // The local file the bytes go to, for messages.
        virtual const std::filesystem::path &path() const = 0;
    };

    virtual ~PartialUploads() = default;
    // Makes room for a new upload; its first state.
    virtual std::string begin(const std::string &idHash) = 0;
    // A writer of the bytes that go at `offset` (the bytes kept so far).
    virtual std::unique_ptr<Writer> append(const std::string &idHash, const std::string &state,
                                           std::uint64_t offset) = 0;
    // Every piece but the last must be at least this long.
    virtual std::uint64_t minPieceBytes() const { return 0; }
    // Room on the local disk that assemble() takes for `length` bytes.
    virtual std::uint64_t assemblyBytes(std::uint64_t) const { return 0; }
    // All `length` bytes are in: a local file that holds them, for the
    // media check. The bytes stay in the store until remove().
    virtual std::filesystem::path assemble(const std::string &idHash, const std::string &state,
                                           std::uint64_t length) = 0;
    // Frees what assemble() made locally (the check is over).
    virtual void release(const std::string &idHash) = 0;
    // Removes the upload's bytes; missing ones are not an error.
    virtual void remove(const std::string &idHash, const std::string &state) = 0;
    // Removes the bytes of uploads created before `unixSeconds` (see
    // kPartialLeftoverAgeS); at start, beside the store's other leftovers.
    virtual void removeOrphans(std::int64_t unixSeconds) = 0;
};

} // namespace server
