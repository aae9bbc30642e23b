#pragma once

#include "MetadataStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

// The list of videos in one SQLite file (write-ahead log, synced on every
// commit, so an answered upload survives a power cut). Several processes
// may open the same file: the schema steps run under SQLite's write lock,
// the sweep under a lock file beside it.
class SqliteMetadataStore : public MetadataStore
{
public:
    explicit SqliteMetadataStore(const std::filesystem::path &file);
    ~SqliteMetadataStore() override;

    void add(const VideoRecord &record) override;
    std::optional<VideoRecord> find(std::string_view id) override;
    bool remove(std::string_view id) override;
    std::vector<std::string> createdBefore(std::int64_t unixSeconds, int limit) override;
    std::int64_t count() override;
    std::unique_ptr<SweepLease> trySweepLease() override;
    std::vector<VideoRecord> videos(const std::optional<std::string> &keyName) override;
    std::uint64_t bytesStoredWithKeySince(std::string_view keyName, std::int64_t unixSeconds) override;
    bool addKey(const UploadKeyRecord &key) override;
    std::vector<UploadKeyRecord> keys() override;
    bool revokeKey(std::string_view name, std::int64_t unixSeconds) override;
    void addResumable(const ResumableRecord &record) override;
    std::optional<ResumableRecord> findResumable(std::string_view idHash) override;
    bool advanceResumable(std::string_view idHash, std::uint64_t from, std::uint64_t to,
                          std::string_view storeState) override;
    bool finishResumable(std::string_view idHash, int status, std::string_view text, std::string_view secret) override;
    bool removeResumable(std::string_view idHash) override;
    std::vector<ResumableRecord> resumablesExpiredBefore(std::int64_t unixSeconds, int limit) override;

private:
    struct DbCloser {
        void operator()(sqlite3 *db) const;
    };
    class Schema;
    // Runs a statement that changes rows; how many it changed.
    int change(const char *sql, const std::function<void(sqlite3 *, sqlite3_stmt *)> &bind, const char *what);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    std::unique_ptr<sqlite3, DbCloser> m_db;
};

} // namespace server
