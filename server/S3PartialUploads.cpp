/*
 * Keeps resumable uploads as S3 multipart uploads of a staging key "partial/HASH". Their progress
 * lives in a newline-separated state string: the upload id first, then one ETag per part sent.
 * begin opens the multipart upload and returns its id as the first state. Each append returns a
 * PartWriter that spools one piece to a local file; keep then sends it as the next part and
 * appends its ETag to the state. assemble joins the parts (once) and downloads the result locally
 * for the check, while release, remove and removeOrphans clear local copies, bucket objects and
 * stale leftovers.
 */
#include "S3PartialUploads.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {

constexpr const char *kPrefix = "partial/";

// A staging object is fetched for the check in pieces of this size: few
// requests, little memory.
constexpr std::size_t kFetchBytes = 1024 * 1024;

// Builds messages of the form "cannot create PATH: " followed by the strerror text for `err`.
std::runtime_error systemError(const std::string &what, const std::filesystem::path &path, int err)
{
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(err));
}

// The state's lines: the multipart upload's id, then the parts' ETags.
std::vector<std::string> linesOf(const std::string &state)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Looping while at <= size keeps a trailing empty line and guarantees at least one element.
    // "id" gives ["id"], "id\nE1" gives ["id", "E1"], and an empty state gives [""], so front() is
    // always valid.
    while (at <= state.size()) {
        const std::size_t end = std::min(state.find('\n', at), state.size());
        lines.push_back(state.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// One piece, first in a local file (its size is known only once it has
// arrived), then sent as the next part when it arrived whole.
class PartWriter : public PartialUploads::Writer
{
public:
    PartWriter(const S3Client &client, std::string key, const std::filesystem::path &folder)
        : m_client(client)
        , m_key(std::move(key))
        , m_path(folder / (m_key.substr(m_key.find('/') + 1) + ".part"))
        , m_fd(::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (!m_fd.valid())
            throw systemError("cannot create", m_path, errno);
    }
    // The spool file is removed whether or not its piece became a part.
    ~PartWriter() override { ::unlink(m_path.c_str()); }

    int write(std::string_view bytes) override
    {
        const int err = writeAll(m_fd.get(), bytes);
        // Only bytes that were fully written count toward the part size. A failed write returns
        // its error code and leaves m_size unchanged.
        m_size += err == 0 ? bytes.size() : 0;
        return err;
    }
    int keep(bool whole, std::string &state) override
    {
        // An incomplete or empty piece sends nothing: the state stays as it was and kept() stays
        // 0.
        if (!whole || m_size == 0)
            return 0;
        const std::vector<std::string> lines = linesOf(state);
        // The part number is the state's line count. With state "id" (one line) the first part is
        // number 1; with "id\nE1" the next is 2, matching S3's 1-based numbering. The whole spool
        // file, from offset 0 to m_size, is the part body.
        const std::string etag = m_client.uploadPart(m_key, lines.front(), int(lines.size()), {m_fd.get(), 0, m_size});
        // The state grows only after uploadPart has returned, so a throw from the send leaves the
        // state unchanged.
        state += "\n" + etag;
        m_kept = m_size;
        return 0;
    }
    std::uint64_t kept() const override { return m_kept; }
    const std::filesystem::path &path() const override { return m_path; }

private:
    const S3Client &m_client;
    const std::string m_key;
    const std::filesystem::path m_path;
    UniqueFd m_fd;
    std::uint64_t m_size = 0;
    std::uint64_t m_kept = 0;
};

} // namespace

S3PartialUploads::S3PartialUploads(const S3Client &client, std::filesystem::path localFolder)
    : m_client(client)
    , m_localFolder(std::move(localFolder))
{
}

std::string S3PartialUploads::keyOf(const std::string &idHash)
{
    // The hash is ours (hex), never a client's text; checked all the same.
    if (idHash.size() != 64 || idHash.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw std::invalid_argument("not an upload's name");
    // A 64-character lower-case hex string gives "partial/" followed by that string. Anything else
    // throws before a key is built.
    return kPrefix + idHash;
}

std::filesystem::path S3PartialUploads::localCopyOf(const std::string &idHash) const
{
    // The ".whole" suffix keeps the assembled copy apart from the writers' ".part" files in the
    // same folder.
    return m_localFolder / (idHash + ".whole");
}

std::string S3PartialUploads::begin(const std::string &idHash) { return m_client.createMultipartUpload(keyOf(idHash)); }

std::unique_ptr<PartialUploads::Writer> S3PartialUploads::append(const std::string &idHash, const std::string &,
                                                                 std::uint64_t)
{
    // The state and offset are not needed here, because keep derives the part number from the
    // state it is handed.
    return std::make_unique<PartWriter>(m_client, keyOf(idHash), m_localFolder);
}

// The parts are joined once; a completion tried again (after a busy or
// failed check) finds the staging object whole.
std::filesystem::path S3PartialUploads::assemble(const std::string &idHash, const std::string &state,
                                                 std::uint64_t length)
{
    const std::string key = keyOf(idHash);
    const std::filesystem::path local = localCopyOf(idHash);
    std::vector<std::string> lines = linesOf(state);
    const std::string uploadId = lines.front();
    // With the upload id removed, lines holds only the ETags, in part order.
    lines.erase(lines.begin());
    if (lines.empty()) {
        // Nothing was sent: the check gets an empty file (and refuses it).
        UniqueFd fd(::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid())
            throw systemError("cannot create", local, errno);
        return local;
    }
    // If the object already exists, an earlier completion has joined the parts. Completing again
    // is then skipped and only the download repeats.
    if (!m_client.headObject(key))
        m_client.completeMultipartUpload(key, uploadId, lines);
    fetch(key, local, length);
    return local;
}

// Downloads `length` bytes in ranged reads of at most kFetchBytes over one connection. For
// example, 2.5 MiB is read as 1, 1 and 0.5 MiB. The target file is truncated first, so a repeated
// fetch starts clean.
void S3PartialUploads::fetch(const std::string &key, const std::filesystem::path &to, std::uint64_t length) const
{
    UniqueFd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        throw systemError("cannot create", to, errno);
    CurlEasy connection;
    const auto buffer = std::make_unique<char[]>(kFetchBytes);
    std::uint64_t done = 0;
    while (done < length) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kFetchBytes, length - done));
        const std::size_t got = m_client.getRange(connection, key, done, buffer.get(), want);
        // A zero-byte read before `length` is reached throws instead of looping forever.
        if (got == 0)
            throw StorageUnavailable("the staging object " + key + " is shorter than its upload");
        if (const int err = writeAll(fd.get(), std::string_view(buffer.get(), got)))
            throw systemError("cannot write", to, err);
        done += got;
    }
}

void S3PartialUploads::release(const std::string &idHash)
{
    const std::filesystem::path local = localCopyOf(idHash);
    // A copy that is already gone counts as released.
    if (::unlink(local.c_str()) != 0 && errno != ENOENT)
        throw systemError("cannot remove", local, errno);
}

void S3PartialUploads::removeOrphans(std::int64_t unixSeconds)
{
    // Multipart uploads are judged by when they started, and joined staging objects by their last
    // change. Both lists are limited to the "partial/" prefix.
    for (const S3PendingUpload &u : m_client.listMultipartUploads(kPrefix)) {
        if (u.initiatedUnix < unixSeconds)
            m_client.abortMultipartUpload(u.key, u.uploadId);
    }
    for (const S3ListedObject &o : m_client.listObjects(kPrefix)) {
        if (o.modifiedUnix < unixSeconds)
            m_client.deleteObject(o.key);
    }
}

void S3PartialUploads::remove(const std::string &idHash, const std::string &state)
{
    const std::string key = keyOf(idHash);
    // Aborting the multipart upload and then deleting the key covers both an upload still in parts
    // and one already joined.
    m_client.abortMultipartUpload(key, linesOf(state).front());
    m_client.deleteObject(key);
}

} // namespace server
