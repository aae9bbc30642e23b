/*
 * Lays videos and posters out as files under the data root with POSIX calls. pathOf turns a valid
 * ID into a path two folders deep; store links a finished temporary file there and syncs its
 * folder; open returns a FileObject holding the descriptor and the stat taken at open; remove,
 * removeLeftovers and storedIds delete and list what is stored.
 */
#include "FolderStorage.h"

#include "UniqueFd.h"
#include "VideoId.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace server {

namespace fs = std::filesystem;

namespace {

std::runtime_error systemError(const std::string &what, const fs::path &path, int err)
{
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(err));
}

// Makes a rename or removal in `dir` survive a power cut.
void syncFolder(const fs::path &dir)
{
    // A folder's entries become durable only through fsync on a descriptor of the folder itself.
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0)
        throw systemError("cannot sync the folder", dir, errno);
}

class FileObject : public StoredObject
{
public:
    FileObject(UniqueFd fd, const struct stat &st)
        : m_fd(std::move(fd))
        , m_st(st)
    {
    }
    std::uint64_t size() const override { return std::uint64_t(m_st.st_size); }
    std::int64_t modifiedUnix() const override { return std::int64_t(m_st.st_mtim.tv_sec); }
    int descriptor() const override { return m_fd.get(); }
    std::size_t readAt(std::uint64_t offset, char *buffer, std::size_t n) const override
    {
        for (;;) {
            // pread leaves the descriptor's position alone, so reads at different offsets do not
            // disturb each other; a short count, or zero past the end, is returned as it is, and
            // only EINTR is retried.
            const ssize_t got = ::pread(m_fd.get(), buffer, n, off_t(offset));
            if (got >= 0)
                return std::size_t(got);
            if (errno != EINTR)
                throw std::runtime_error(std::string("cannot read a stored file: ") + std::strerror(errno));
        }
    }

private:
    UniqueFd m_fd;
    struct stat m_st;
};

} // namespace

void makePrivateFolder(const fs::path &p)
{
    // create_directories also makes missing parents, but only the last folder is then set to 0700.
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec)
        throw std::runtime_error("cannot create the folder " + p.string() + ": " + ec.message());
    ::chmod(p.c_str(), 0700);
}

FolderStorage::FolderStorage(fs::path dataDir)
    : m_root(dataDir)
    , m_partial(dataDir / "partial")
{
    makePrivateFolder(m_root);
    makePrivateFolder(m_root / "videos");
    makePrivateFolder(m_root / "tmp");
}

fs::path FolderStorage::temporaryFolder() const { return m_root / "tmp"; }

fs::path FolderStorage::pathOf(std::string_view id, ObjectKind kind) const
{
    if (!isValidId(id))
        throw std::invalid_argument("not a video name");
    const std::string name = std::string(id) + (kind == ObjectKind::Video ? ".mp4" : ".jpg");
    // For an ID beginning "abcd", a video lands at videos/ab/cd/<ID>.mp4 and its poster beside it
    // as <ID>.jpg.
    return m_root / "videos" / std::string(id.substr(0, 2)) / std::string(id.substr(2, 2)) / name;
}

void FolderStorage::store(const fs::path &localFile, std::string_view id, ObjectKind kind)
{
    const fs::path target = pathOf(id, kind);
    makePrivateFolder(target.parent_path());
    // link() refuses to replace an existing file, which rename() would do
    // silently: a name is never reused.
    if (::link(localFile.c_str(), target.c_str()) != 0)
        throw systemError("cannot store", target, errno);
    ::unlink(localFile.c_str());
    // The temporary name is dropped after the link, then the folder is synced so the new entry
    // survives a power cut.
    syncFolder(target.parent_path());
}

std::unique_ptr<StoredObject> FolderStorage::open(std::string_view id, ObjectKind kind) const
{
    if (!isValidId(id))
        return nullptr;
    const fs::path p = pathOf(id, kind);
    // O_NOFOLLOW makes a symbolic link at the final name fail to open, and the S_ISREG test below
    // refuses anything but a regular file; each failure returns null instead of throwing.
    UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return nullptr;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    return std::make_unique<FileObject>(std::move(fd), st);
}

void FolderStorage::remove(std::string_view id)
{
    for (ObjectKind kind : {ObjectKind::Video, ObjectKind::Poster}) {
        const fs::path p = pathOf(id, kind);
        // A missing file is not an error, so removing a video that has no poster, or removing one
        // twice, still succeeds.
        if (::unlink(p.c_str()) != 0 && errno != ENOENT)
            throw systemError("cannot remove", p, errno);
    }
    const fs::path folder = pathOf(id, ObjectKind::Video).parent_path();
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        syncFolder(folder);
}

void FolderStorage::removeLeftovers()
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(temporaryFolder(), ec))
        fs::remove_all(entry.path(), ec);
    m_partial.removeOrphans(std::int64_t(std::time(nullptr)) - kPartialLeftoverAgeS);
}

std::vector<std::string> FolderStorage::storedIds() const
{
    std::vector<std::string> ids;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_root / "videos", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path &p = it->path();
        const std::string stem = p.stem().string();
        // A stem is added only when it differs from the one added last, so ID.mp4 and ID.jpg met
        // one after the other give one entry.
        if ((p.extension() == ".mp4" || p.extension() == ".jpg") && isValidId(stem)
            && (ids.empty() || ids.back() != stem))
            ids.push_back(stem);
    }
    if (ec)
        throw std::runtime_error("cannot list " + (m_root / "videos").string() + ": " + ec.message());
    return ids;
}

std::uint64_t FolderStorage::freeBytes() const
{
    struct statvfs sv {};
    if (::statvfs(m_root.c_str(), &sv) != 0)
        throw systemError("cannot read the free space of", m_root, errno);
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return std::uint64_t(sv.f_bavail) * sv.f_frsize;
}

} // namespace server
