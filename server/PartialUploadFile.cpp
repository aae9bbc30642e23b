/*
 * Manages the per-upload file on the local disk. The static create makes the file exclusively and
 * syncs its folder so the new entry survives a crash. A later request opens it at the count of
 * bytes already kept, cutting off anything past that point. It then appends, reporting errno
 * rather than throwing, and remove deletes the file, treating a missing one as success.
 */
#include "PartialUploadFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace server {

namespace {

// Reads errno when the error is built, so it must be called right after the failing system call,
// before anything else can change errno.
std::runtime_error systemError(const std::string &what, const std::filesystem::path &path)
{
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

} // namespace

void PartialUploadFile::create(const std::filesystem::path &path)
{
    // O_EXCL makes creation fail if the file already exists, and O_NOFOLLOW refuses a symbolic
    // link in the last path component. Mode 0600 keeps the bytes readable by the server's user
    // only.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        throw systemError("cannot create", path);
    // The upload is promised to the client once created: its file must
    // outlive a power cut as its record does.
    UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::fsync(folder.get()) != 0)
        throw systemError("cannot sync the folder", path.parent_path());
}

void PartialUploadFile::remove(const std::filesystem::path &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw systemError("cannot remove", path);
}

PartialUploadFile::PartialUploadFile(const std::filesystem::path &path, std::uint64_t offset)
    : m_path(path)
    , m_fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW))
{
    if (!m_fd.valid())
        throw systemError("cannot open", path);
    // Truncating to the offset removes bytes written after the last counted point. Seeking there
    // makes the next write land right after the kept bytes.
    if (::ftruncate(m_fd.get(), off_t(offset)) != 0 || ::lseek(m_fd.get(), off_t(offset), SEEK_SET) < 0)
        throw systemError("cannot go to the end of the kept bytes of", path);
}

int PartialUploadFile::write(std::string_view bytes) { return writeAll(m_fd.get(), bytes, &m_written); }

int PartialUploadFile::sync() { return ::fsync(m_fd.get()) == 0 ? 0 : errno; }

} // namespace server
