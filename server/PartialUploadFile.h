#pragma once

#include "UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace server {

// The bytes a resumable upload has sent so far, in its own private file
// that lives from the upload's creation to its end. Writes report errno
// instead of throwing, so a full disk becomes an answer.
class PartialUploadFile
{
public:
    // A new empty file; throws when it cannot be made (or exists).
    static void create(const std::filesystem::path &path);
    // Removes the file; a missing one is not an error. Throws otherwise.
    static void remove(const std::filesystem::path &path);

    // Opens the file to append at `offset`, the bytes kept so far: whatever
    // lies beyond (bytes of a request cut before they were counted) goes.
    // Throws when it cannot.
    PartialUploadFile(const std::filesystem::path &path, std::uint64_t offset);

    // 0 on success, else the errno of the failed write.
    int write(std::string_view bytes);
    // Flushes what was written to the disk; 0 or errno.
    int sync();
    std::uint64_t written() const { return m_written; }
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
    UniqueFd m_fd;
    std::uint64_t m_written = 0;
};

} // namespace server
