#pragma once

#include "UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace server {

// A new private file in a temporary folder that disappears with this object
// unless release() hands it on. Writes report errno instead of throwing, so
// a full disk becomes an answer, not an exception.
class UploadFile
{
public:
    // Throws when the file cannot be created.
    UploadFile(const std::filesystem::path &folder, std::string_view suffix);
    ~UploadFile();
    UploadFile(const UploadFile &) = delete;
    UploadFile &operator=(const UploadFile &) = delete;

    // 0 on success, else the errno of the failed write.
    int write(std::string_view bytes);
    // Flushes data and size to the disk; 0 or errno.
    int sync();
    void closeFile() { m_fd.reset(); }
    std::uint64_t size() const { return m_size; }
    const std::filesystem::path &path() const { return m_path; }
    // The file is someone else's now: it is not removed here.
    void release() { m_released = true; }
    // The file is no longer needed: removed now rather than at the end.
    void discard();

private:
    std::filesystem::path m_path;
    UniqueFd m_fd;
    std::uint64_t m_size = 0;
    bool m_released = false;
};

} // namespace server
