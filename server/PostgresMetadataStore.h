#pragma once

#include "MetadataStore.h"
#include "PgHandles.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace server {

// The list of videos in PostgreSQL, shared by every instance of the
// service. Each call borrows a connection from a small pool, so calls from
// several threads run side by side; a connection the server dropped is
// replaced on the next call. The schema steps run under an advisory lock,
// so instances that start together apply each step once.
class PostgresMetadataStore : public MetadataStore
{
public:
    // `address` is a postgresql:// URL; libpq also takes the password from
    // PGPASSWORD or ~/.pgpass, which keeps it off the command line.
    // Connects and brings the schema up to date; throws.
    explicit PostgresMetadataStore(std::string address, int maxConnections = kDefaultMaxConnections);
    ~PostgresMetadataStore() override;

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

    // Enough for every network and blocking thread of one instance; opened
    // only as calls need them, so a quiet instance holds one or two.
    static constexpr int kDefaultMaxConnections = 16;

private:
    class Borrowed;
    class Schema;

    PgConnection connect() const;
    Borrowed borrow();
    void giveBack(PgConnection connection);
    void dropIdle();
    template <typename F>
    auto withConnection(bool retryOnLostConnection, F &&f);

    const std::string m_address; // holds the password: never shown
    const std::string m_shown; // the same with the password masked
    const std::string m_password; // to keep it out of libpq's messages
    const int m_maxConnections;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<PgConnection> m_idle;
    int m_open = 0;
};

} // namespace server
