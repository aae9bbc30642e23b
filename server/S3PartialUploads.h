#pragma once

#include "PartialUploads.h"
#include "S3Client.h"

namespace server {

// Resumable uploads as multipart uploads of a staging object
// "partial/HASH" in the bucket, so any instance sharing the bucket and the
// list can go on with one. Each piece becomes one part, and only when it
// arrived whole (a part cannot be sent before its size is known to be
// complete); S3 wants every part but the last to be at least 5 MiB. The
// state is the multipart upload's id, then the ETag of each part, one a
// line. At completion the parts are joined into the staging object, which
// is fetched into the local temporary folder for the check.
class S3PartialUploads : public PartialUploads
{
public:
    // `client` outlives this object; `localFolder` is the temporary folder.
    S3PartialUploads(const S3Client &client, std::filesystem::path localFolder);

    std::string begin(const std::string &idHash) override;
    std::unique_ptr<Writer> append(const std::string &idHash, const std::string &state, std::uint64_t offset) override;
    std::uint64_t minPieceBytes() const override { return kMinPartBytes; }
    std::uint64_t assemblyBytes(std::uint64_t length) const override { return length; }
    std::filesystem::path assemble(const std::string &idHash, const std::string &state, std::uint64_t length) override;
    void release(const std::string &idHash) override;
    void remove(const std::string &idHash, const std::string &state) override;
    // Staging uploads by when they were started, staging objects by their
    // last change (never before the upload's creation).
    void removeOrphans(std::int64_t unixSeconds) override;

    static std::string keyOf(const std::string &idHash);
    // S3's own lower bound for every part but the last.
    static constexpr std::uint64_t kMinPartBytes = 5 * 1024 * 1024;

private:
    std::filesystem::path localCopyOf(const std::string &idHash) const;
    void fetch(const std::string &key, const std::filesystem::path &to, std::uint64_t length) const;

    const S3Client &m_client;
    std::filesystem::path m_localFolder;
};

} // namespace server
