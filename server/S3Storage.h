#pragma once

#include "S3Client.h"
#include "S3PartialUploads.h"
#include "VideoStorage.h"

namespace server {

// Videos and posters as objects "videos/ID.mp4" and "videos/ID.jpg" in one
// S3 bucket, which several instances may share. Uploads are checked in a
// local temporary folder first, then streamed from there into the bucket:
// one PUT up to the part size, a multipart upload above it, aborted on any
// failure. A multipart upload in progress is noted in the temporary folder
// (ID.s3upload), so the next start after a crash aborts it at once; those
// of instances that never came back go after an hour.
class S3Storage : public VideoStorage
{
public:
    // `localDir` holds the temporary folder (created private when missing).
    S3Storage(S3Client client, std::filesystem::path localDir);

    std::filesystem::path temporaryFolder() const override;
    void store(const std::filesystem::path &localFile, std::string_view id, ObjectKind kind) override;
    std::unique_ptr<StoredObject> open(std::string_view id, ObjectKind kind) const override;
    void remove(std::string_view id) override;
    // Clears the temporary folder and aborts unfinished multipart uploads:
    // this instance's own at once, anyone's older than kPendingUploadAgeS.
    void removeLeftovers() override;
    // Only objects older than kPendingUploadAgeS: a younger one may belong
    // to an upload another instance is finishing right now (its row
    // follows the object).
    std::vector<std::string> storedIds() const override;
    // The room in the local temporary folder, where uploads wait for their
    // check; the bucket itself reports no limit.
    std::uint64_t freeBytes() const override;
    PartialUploads *partialUploads() override { return &m_partial; }

    static std::string keyOf(std::string_view id, ObjectKind kind);
    const S3Client &client() const { return m_client; }

    // Older than this, an unfinished upload or an unlisted object is
    // abandoned: no upload runs that long at our minimum body rate for the
    // sizes we accept, and the start-up sweep of a restarted instance will
    // not touch a neighbour's work in progress.
    static constexpr std::int64_t kPendingUploadAgeS = 3600;

private:
    void storeInParts(int fd, std::uint64_t size, const std::string &key, const std::filesystem::path &journal);
    void abortJournaledUploads();

    S3Client m_client;
    std::filesystem::path m_localDir;
    S3PartialUploads m_partial;
};

} // namespace server
