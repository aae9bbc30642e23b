#pragma once

#include "PartialUploads.h"

namespace server {

// Resumable uploads as one private file each in a folder that outlives a
// restart. Bytes that arrived before a connection broke are kept: the
// file is the upload, so it is also what the check reads.
class FolderPartialUploads : public PartialUploads
{
public:
    // Creates the folder (private) when missing; throws.
    explicit FolderPartialUploads(std::filesystem::path folder);

    std::string begin(const std::string &idHash) override;
    std::unique_ptr<Writer> append(const std::string &idHash, const std::string &state, std::uint64_t offset) override;
    std::filesystem::path assemble(const std::string &idHash, const std::string &state, std::uint64_t length) override;
    void release(const std::string &) override {}
    void remove(const std::string &idHash, const std::string &state) override;
    // By the file's last change, which is never before the upload's creation.
    void removeOrphans(std::int64_t unixSeconds) override;

    const std::filesystem::path &folder() const { return m_folder; }

private:
    std::filesystem::path pathOf(const std::string &idHash) const;

    std::filesystem::path m_folder;
};

} // namespace server
