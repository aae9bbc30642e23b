/*
 * Stores videos and posters as objects under "videos/" in an S3 bucket: they are read back through
 * windowed S3Object readers and written from finished local files. store sends a file in one PUT
 * when it fits within the configured part size, and through storeInParts otherwise. storeInParts
 * records its multipart upload in a journal file in the temporary folder until the upload
 * completes or is aborted. removeLeftovers, meant for start-up, aborts journaled uploads, old
 * multipart uploads and old partial-upload leftovers, then empties the temporary folder. The
 * S3PartialUploads member shares this object's client and temporary folder.
 */
#include "S3Storage.h"

#include "FolderStorage.h"

#include "UniqueFd.h"
#include "VideoId.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr const char *kPrefix = "videos/";
constexpr const char *kJournalSuffix = ".s3upload";
// What one reader fetches per request: large enough that a download is a
// few requests per second of video, small enough to keep many downloads
// in little memory. The session asks for 256 KiB at a time.
constexpr std::size_t kReadWindowBytes = 1024 * 1024;

void logLine(const std::string &text) { std::fprintf(stderr, "storage: %s\n", text.c_str()); }

// One stored object read through ranged GETs of a window at a time, over
// one kept-alive connection. Used by one request at a time.
class S3Object : public StoredObject
{
public:
    S3Object(const S3Client &client, std::string key, S3ObjectInfo info)
        : m_client(client)
        , m_key(std::move(key))
        , m_info(info)
    {
    }
    std::uint64_t size() const override { return m_info.size; }
    std::int64_t modifiedUnix() const override { return m_info.modifiedUnix; }
    std::size_t readAt(std::uint64_t offset, char *buffer, std::size_t n) const override
    {
        // Reads at or past the end, and reads of zero bytes, return 0 without a request.
        if (offset >= m_info.size || n == 0)
            return 0;
        // A read inside the current window is served from memory. Any other offset refetches a
        // window starting exactly there, so a sequential reader taking 256 KiB at a time makes one
        // request per four reads.
        if (offset < m_windowStart || offset >= m_windowStart + m_windowFilled)
            fill(offset);
        const std::size_t at = std::size_t(offset - m_windowStart);
        // The copy stops at the window's end, so a read that straddles two windows returns fewer
        // than n bytes and the caller must ask again.
        const std::size_t got = std::min(n, m_windowFilled - at);
        std::memcpy(buffer, m_window.get() + at, got);
        return got;
    }

private:
    void fill(std::uint64_t offset) const
    {
        if (!m_window)
            m_window = std::make_unique<char[]>(kReadWindowBytes);
        // The window is clipped to the object's end: for a 2.5 MiB object, a fill at offset 2 MiB
        // asks for 0.5 MiB.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kReadWindowBytes, m_info.size - offset));
        m_windowStart = offset;
        // The window is marked empty before the request. If getRange throws, the next read then
        // refetches instead of serving old bytes under the new start.
        m_windowFilled = 0;
        m_windowFilled = m_client.getRange(m_connection, m_key, offset, m_window.get(), want);
        if (m_windowFilled == 0)
            throw StorageUnavailable("the stored object " + m_key + " is shorter than it was");
    }

    const S3Client &m_client;
    std::string m_key;
    S3ObjectInfo m_info;
    // These members are mutable because readAt is const, yet it must move the window and reuse the
    // connection.
    mutable CurlEasy m_connection;
    mutable std::unique_ptr<char[]> m_window;
    mutable std::uint64_t m_windowStart = 0;
    mutable std::size_t m_windowFilled = 0;
};

// The journal holds "KEY UPLOAD-ID"; written before the first part goes out.
void writeJournal(const fs::path &journal, const std::string &key, const std::string &uploadId)
{
    // Truncation leaves only the current upload in the journal. A stream error in open, write or
    // flush shows up in the single check below.
    std::ofstream out(journal, std::ios::trunc);
    out << key << ' ' << uploadId << '\n';
    out.flush();
    if (!out)
        throw std::runtime_error("cannot write " + journal.string());
}

} // namespace

// m_partial takes a reference to m_client. That reference is valid because m_client is declared
// before m_partial and is therefore constructed first.
S3Storage::S3Storage(S3Client client, fs::path localDir)
    : m_client(std::move(client))
    , m_localDir(std::move(localDir))
    , m_partial(m_client, m_localDir / "tmp")
{
    makePrivateFolder(m_localDir);
    makePrivateFolder(temporaryFolder());
}

fs::path S3Storage::temporaryFolder() const { return m_localDir / "tmp"; }

std::string S3Storage::keyOf(std::string_view id, ObjectKind kind)
{
    if (!isValidId(id))
        throw std::invalid_argument("not a video name");
    // A valid id X gives "videos/X.mp4" for a video and "videos/X.jpg" for a poster.
    return std::string(kPrefix) + std::string(id) + (kind == ObjectKind::Video ? ".mp4" : ".jpg");
}

void S3Storage::store(const fs::path &localFile, std::string_view id, ObjectKind kind)
{
    const std::string key = keyOf(id, kind);
    UniqueFd fd(::open(localFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    // Only a regular file, opened without following a symlink, is sent. fstat on the open
    // descriptor ensures the size and the bytes sent come from the same file.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("cannot read " + localFile.string() + ": " + std::strerror(errno));
    const std::uint64_t size = std::uint64_t(st.st_size);
    // A file of exactly the part size still goes in one PUT; one byte more takes the multipart
    // path.
    if (size <= m_client.location().partBytes) {
        m_client.putObject(key, {fd.get(), 0, size});
    } else {
        // The "v" or "p" letter keeps a video's and a poster's journal for the same id apart.
        const fs::path journal =
            temporaryFolder() / (std::string(id) + (kind == ObjectKind::Video ? "v" : "p") + kJournalSuffix);
        storeInParts(fd.get(), size, key, journal);
    }
    // The local file is unlinked only after a successful upload; any throw above leaves it in
    // place.
    fd.reset();
    ::unlink(localFile.c_str());
}

void S3Storage::storeInParts(int fd, std::uint64_t size, const std::string &key, const fs::path &journal)
{
    const std::uint64_t partBytes = m_client.location().partBytes;
    const std::string uploadId = m_client.createMultipartUpload(key);
    try {
        writeJournal(journal, key, uploadId);
        std::vector<std::string> etags;
        // Parts are consecutive slices of the file. A 150 MiB file with 64 MiB parts is sent as
        // 64, 64 and 22 MiB, numbered 1 to 3.
        for (std::uint64_t offset = 0; offset < size; offset += partBytes) {
            const S3FileSlice slice {fd, offset, std::min(partBytes, size - offset)};
            etags.push_back(m_client.uploadPart(key, uploadId, int(etags.size() + 1), slice));
        }
        m_client.completeMultipartUpload(key, uploadId, etags);
    } catch (...) {
        // If the abort itself fails, its error is only logged, and the original failure is still
        // the one rethrown.
        try {
            m_client.abortMultipartUpload(key, uploadId);
            ::unlink(journal.c_str());
        } catch (const std::exception &e) {
            // The journal stays, so the next start tries again.
            logLine(e.what());
        }
        throw;
    }
    ::unlink(journal.c_str());
}

std::unique_ptr<StoredObject> S3Storage::open(std::string_view id, ObjectKind kind) const
{
    // An invalid id gives nullptr instead of keyOf's throw, so a malformed id reads as not found.
    if (!isValidId(id))
        return nullptr;
    const std::string key = keyOf(id, kind);
    const auto info = m_client.headObject(key);
    if (!info)
        return nullptr;
    return std::make_unique<S3Object>(m_client, key, *info);
}

void S3Storage::remove(std::string_view id)
{
    // Both the video and the poster key are deleted for the id.
    for (ObjectKind kind : {ObjectKind::Video, ObjectKind::Poster})
        m_client.deleteObject(keyOf(id, kind));
}

void S3Storage::abortJournaledUploads()
{
    std::error_code ec;
    // With the error_code overload, a missing or unreadable folder yields no entries instead of
    // throwing.
    for (const auto &entry : fs::directory_iterator(temporaryFolder(), ec)) {
        if (entry.path().extension() != kJournalSuffix)
            continue;
        std::ifstream in(entry.path());
        std::string key, uploadId;
        // Only a journal naming a key under "videos/" leads to an abort. An unreadable or foreign
        // journal is simply deleted.
        if (in >> key >> uploadId && key.rfind(kPrefix, 0) == 0)
            m_client.abortMultipartUpload(key, uploadId);
        fs::remove(entry.path(), ec);
    }
}

void S3Storage::removeLeftovers()
{
    // A store that cannot be reached now is no reason not to start: the
    // next start sweeps again, and uploads answer 503 meanwhile.
    bool keepJournals = false;
    try {
        abortJournaledUploads();
        // At time T, only uploads started before T - 3600 seconds are aborted here; younger ones
        // are left alone.
        const std::int64_t before = std::int64_t(std::time(nullptr)) - kPendingUploadAgeS;
        for (const S3PendingUpload &u : m_client.listMultipartUploads(kPrefix)) {
            if (u.initiatedUnix < before)
                m_client.abortMultipartUpload(u.key, u.uploadId);
        }
        m_partial.removeOrphans(std::int64_t(std::time(nullptr)) - kPartialLeftoverAgeS);
    } catch (const StorageUnavailable &e) {
        logLine(std::string("the start-up sweep of the bucket failed: ") + e.what());
        keepJournals = true; // the next start tries them again
    }
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(temporaryFolder(), ec)) {
        // After a successful sweep everything in the temporary folder is removed; after a failed
        // one, only the journals stay.
        if (!keepJournals || entry.path().extension() != kJournalSuffix)
            fs::remove_all(entry.path(), ec);
    }
}

std::vector<std::string> S3Storage::storedIds() const
{
    // The cutoff is the same as the start-up sweep's: objects changed within the last
    // kPendingUploadAgeS seconds are skipped.
    const std::int64_t before = std::int64_t(std::time(nullptr)) - kPendingUploadAgeS;
    std::vector<std::string> ids;
    const std::size_t prefixLength = std::strlen(kPrefix);
    for (const S3ListedObject &o : m_client.listObjects(kPrefix)) {
        const std::size_t dot = o.key.rfind('.');
        // Keys with no dot after the prefix, such as "videos/abc", are skipped as well.
        if (dot == std::string::npos || dot < prefixLength || o.modifiedUnix >= before)
            continue;
        const std::string id = o.key.substr(prefixLength, dot - prefixLength);
        const std::string ext = o.key.substr(dot);
        // The duplicate check compares only with the last id added. It merges a video and a poster
        // of the same id when they are listed one after the other.
        if ((ext == ".mp4" || ext == ".jpg") && isValidId(id) && (ids.empty() || ids.back() != id))
            ids.push_back(id);
    }
    return ids;
}

std::uint64_t S3Storage::freeBytes() const
{
    struct statvfs sv {};
    if (::statvfs(m_localDir.c_str(), &sv) != 0)
        throw std::runtime_error("cannot read the free space of " + m_localDir.string() + ": " + std::strerror(errno));
    // This is the space available to unprivileged users, in bytes: f_bavail blocks times the
    // fragment size f_frsize.
    return std::uint64_t(sv.f_bavail) * sv.f_frsize;
}

} // namespace server
