/*
 * Keeps each resumable upload as one file named by its hash in the folder. begin creates the file,
 * append wraps it in a FileWriter at the given offset, assemble hands back that same path, and
 * remove or removeOrphans delete files. The state strings are never read, so begin returns an
 * empty one.
 */
#include "FolderPartialUploads.h"

#include "FolderStorage.h"
#include "PartialUploadFile.h"

#include <stdexcept>
#include <sys/stat.h>

namespace server {

namespace {

class FileWriter : public PartialUploads::Writer
{
public:
    FileWriter(const std::filesystem::path &path, std::uint64_t offset)
        : m_file(path, offset)
    {
    }
    int write(std::string_view bytes) override { return m_file.write(bytes); }
    // Whole or not, what arrived is on disk: it is kept once synced.
    int keep(bool, std::string &) override
    {
        // Nothing written leaves the kept count as it was; otherwise a successful sync sets it to
        // every byte written, and a failed sync sets it to zero and returns the error.
        if (m_file.written() == 0)
            return 0;
        const int err = m_file.sync();
        m_kept = err == 0 ? m_file.written() : 0;
        return err;
    }
    std::uint64_t kept() const override { return m_kept; }
    const std::filesystem::path &path() const override { return m_file.path(); }

private:
    PartialUploadFile m_file;
    std::uint64_t m_kept = 0;
};

} // namespace

FolderPartialUploads::FolderPartialUploads(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    makePrivateFolder(m_folder);
}

std::filesystem::path FolderPartialUploads::pathOf(const std::string &idHash) const
{
    // The hash is ours (hex), never a client's text; checked all the same.
    if (idHash.size() != 64 || idHash.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw std::invalid_argument("not an upload's name");
    // Only exactly 64 lowercase hex characters pass, so no separator or dot reaches this join.
    return m_folder / idHash;
}

std::string FolderPartialUploads::begin(const std::string &idHash)
{
    PartialUploadFile::create(pathOf(idHash));
    return std::string();
}

std::unique_ptr<PartialUploads::Writer> FolderPartialUploads::append(const std::string &idHash, const std::string &,
                                                                     std::uint64_t offset)
{
    return std::make_unique<FileWriter>(pathOf(idHash), offset);
}

std::filesystem::path FolderPartialUploads::assemble(const std::string &idHash, const std::string &, std::uint64_t)
{
    return pathOf(idHash);
}

void FolderPartialUploads::removeOrphans(std::int64_t unixSeconds)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(m_folder, ec)) {
        struct stat st {};
        // Entries whose lstat fails are skipped; lstat looks at a link itself, not at its target.
        if (::lstat(entry.path().c_str(), &st) == 0 && st.st_mtim.tv_sec < unixSeconds)
            PartialUploadFile::remove(entry.path());
    }
    // An iterator that could not open the folder yields nothing, and its error is reported only
    // after the loop.
    if (ec)
        throw std::runtime_error("cannot list " + m_folder.string() + ": " + ec.message());
}

void FolderPartialUploads::remove(const std::string &idHash, const std::string &)
{
    PartialUploadFile::remove(pathOf(idHash));
}

} // namespace server
