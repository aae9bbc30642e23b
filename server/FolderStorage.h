#pragma once

#include "FolderPartialUploads.h"
#include "VideoStorage.h"

namespace server {

// Videos as files under one data folder: videos/ab/cd/ID.mp4 and ID.jpg
// (the first four characters of the ID spread the files over folders),
// uploads in progress in tmp/ on the same file system, so that the final
// rename is atomic. Resumable uploads wait in partial/, which outlives a
// restart.
class FolderStorage : public VideoStorage
{
public:
    // Creates the folders (private to the user) when missing; throws.
    explicit FolderStorage(std::filesystem::path dataDir);

    std::filesystem::path temporaryFolder() const override;
    void store(const std::filesystem::path &localFile, std::string_view id, ObjectKind kind) override;
    std::unique_ptr<StoredObject> open(std::string_view id, ObjectKind kind) const override;
    void remove(std::string_view id) override;
    void removeLeftovers() override;
    std::vector<std::string> storedIds() const override;
    std::uint64_t freeBytes() const override;
    PartialUploads *partialUploads() override { return &m_partial; }

    std::filesystem::path pathOf(std::string_view id, ObjectKind kind) const;

private:
    std::filesystem::path m_root;
    FolderPartialUploads m_partial;
};

// Creates the folder and any missing parents, readable by the service
// only; throws with the reason when it cannot.
void makePrivateFolder(const std::filesystem::path &path);

} // namespace server
