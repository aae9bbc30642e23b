/*
 * Creates a uniquely named file readable only by its owner (mode 0600) in a given folder and
 * counts the bytes appended to it. It is removed on destruction or discard() unless release() was
 * called first.
 */
#include "UploadFile.h"

#include "VideoId.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace server {

UploadFile::UploadFile(const std::filesystem::path &folder, std::string_view suffix)
{
    // O_EXCL makes a taken name fail with EEXIST, and only that error earns another random name,
    // for up to 8 tries.
    for (int attempt = 0; attempt < 8 && !m_fd.valid(); ++attempt) {
        m_path = folder / (newVideoId() + std::string(suffix));
        m_fd = UniqueFd(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!m_fd.valid() && errno != EEXIST)
            break;
    }
    if (!m_fd.valid())
        throw std::runtime_error("cannot create a file in " + folder.string() + ": " + std::strerror(errno));
}

UploadFile::~UploadFile()
{
    m_fd.reset();
    if (!m_released)
        ::unlink(m_path.c_str());
}

void UploadFile::discard()
{
    m_fd.reset();
    if (!m_released)
        ::unlink(m_path.c_str());
    // Marked released so the destructor does not unlink a second time.
    m_released = true;
}

int UploadFile::write(std::string_view bytes) { return writeAll(m_fd.get(), bytes, &m_size); }

int UploadFile::sync() { return ::fsync(m_fd.get()) == 0 ? 0 : errno; }

} // namespace server
