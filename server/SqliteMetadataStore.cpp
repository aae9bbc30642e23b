/*
 * Stores video rows, upload keys and resumable-upload progress in one SQLite connection opened
 * with WAL and full sync, and brings its schema up to date through applyMigrations before any
 * other call. Every public method takes m_mutex, prepares its statement afresh, binds values
 * through helpers that throw runtime_error on failure, and steps it. Row-changing calls report
 * success through sqlite3_changes, read under the same lock. Conditional UPDATEs on received and
 * outcome_status make the resumable calls compare-and-set, so two requests for one upload cannot
 * both advance it. The sweep is serialized across processes by a flock on a neighbouring file, not
 * in the database.
 */
#include "SqliteMetadataStore.h"

#include "Migrations.h"
#include "UniqueFd.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>

namespace server {

namespace {

// Another process (a backup, the sqlite3 shell) may hold the file briefly.
constexpr int kBusyTimeoutMs = 5000;

// Lets a Statement finalize its query on every exit path, including when a later bind or step
// throws.
struct StmtFinalizer {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// A null handle means sqlite3_open_v2 could not even allocate the connection, so there is no error
// text to ask for.
std::runtime_error dbError(sqlite3 *db, const std::string &what)
{
    return std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Statement prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    // A length of -1 makes SQLite read the query up to its terminating NUL.
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw dbError(db, "cannot prepare a query");
    return Statement(raw);
}

void bindText(sqlite3 *db, sqlite3_stmt *s, int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, since the string_view may point into a
    // temporary that is gone before the step.
    if (sqlite3_bind_text(s, index, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw dbError(db, "cannot bind a value");
}

void bindInt(sqlite3 *db, sqlite3_stmt *s, int index, std::int64_t v)
{
    if (sqlite3_bind_int64(s, index, v) != SQLITE_OK)
        throw dbError(db, "cannot bind a value");
}

std::string columnText(sqlite3_stmt *s, int col)
{
    // The text is taken before its byte count, as SQLite asks. Using the count keeps any embedded
    // NUL bytes, and a NULL column gives an empty string.
    const unsigned char *t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char *>(t), std::size_t(sqlite3_column_bytes(s, col)))
             : std::string();
}

// An empty key name is stored as NULL: the video came without a key.
void bindKeyName(sqlite3 *db, sqlite3_stmt *s, int index, std::string_view name)
{
    // Reading such a row back through columnText turns the NULL into an empty string again, so the
    // round trip is lossless.
    if (!name.empty())
        bindText(db, s, index, name);
    else if (sqlite3_bind_null(s, index) != SQLITE_OK)
        throw dbError(db, "cannot bind a value");
}

// The order here must match the column indexes read in videoAt.
constexpr const char *kVideoColumns =
    "id, token_hash, bytes, width, height, duration_ms, created, has_poster, key_name";

// Reads one row selected with kVideoColumns; bytes is stored as a signed 64-bit value and cast
// back.
VideoRecord videoAt(sqlite3_stmt *s)
{
    VideoRecord r;
    r.id = columnText(s, 0);
    r.tokenHash = columnText(s, 1);
    r.bytes = std::uint64_t(sqlite3_column_int64(s, 2));
    r.width = sqlite3_column_int(s, 3);
    r.height = sqlite3_column_int(s, 4);
    r.durationMs = sqlite3_column_int64(s, 5);
    r.createdUnix = sqlite3_column_int64(s, 6);
    r.hasPoster = sqlite3_column_int(s, 7) != 0;
    r.keyName = columnText(s, 8);
    return r;
}

// Must stay in the order resumableAt reads; the received column becomes the record's offset.
constexpr const char *kResumableColumns = "id_hash, key_name, length, received, created, expires, store_state,"
                                          " outcome_status, outcome_text, outcome_secret";

ResumableRecord resumableAt(sqlite3_stmt *s)
{
    ResumableRecord r;
    r.idHash = columnText(s, 0);
    r.keyName = columnText(s, 1);
    r.length = std::uint64_t(sqlite3_column_int64(s, 2));
    r.offset = std::uint64_t(sqlite3_column_int64(s, 3));
    r.createdUnix = sqlite3_column_int64(s, 4);
    r.expiresUnix = sqlite3_column_int64(s, 5);
    r.storeState = columnText(s, 6);
    r.outcomeStatus = sqlite3_column_int(s, 7);
    r.outcomeText = columnText(s, 8);
    r.outcomeSecret = columnText(s, 9);
    return r;
}

// Prefers the message sqlite3_exec hands back and falls back to the connection's; the former is
// freed before throwing.
void exec(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string text = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error("database: " + text);
    }
}

// The sweep lock: flock() on a file beside the database. It is held per
// open file, so two stores in one process exclude each other as two
// processes do, and a crashed holder releases it.
class SqliteSweepLease : public SweepLease
{
public:
    // Owns the locked descriptor; the lock lasts as long as this lease holds it.
    explicit SqliteSweepLease(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }

private:
    UniqueFd m_fd;
};

} // namespace

// sqlite3_close_v2 defers the close until any statements still open are finalized, instead of
// failing with SQLITE_BUSY.
void SqliteMetadataStore::DbCloser::operator()(sqlite3 *db) const { sqlite3_close_v2(db); }

// Exposes the raw connection to applyMigrations through SchemaTarget without taking m_mutex. It is
// used only inside the constructor, before the store is shared.
class SqliteMetadataStore::Schema : public SchemaTarget
{
public:
    explicit Schema(sqlite3 *db)
        : m_db(db)
    {
    }
    SqlDialect dialect() const override { return SqlDialect::Sqlite; }
    void ensureVersionTable() override { server::exec(m_db, kVersionTableSql); }
    // IMMEDIATE takes the write lock now, so a second process waits here
    // (busy timeout) and then sees the steps this one applied.
    void begin() override { server::exec(m_db, "BEGIN IMMEDIATE"); }
    int version() override
    {
        // COALESCE turns the NULL that MAX gives on an empty table into 0, meaning no steps have
        // been applied.
        Statement s = prepare(m_db, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (sqlite3_step(s.get()) != SQLITE_ROW)
            throw dbError(m_db, "cannot read the schema version");
        return sqlite3_column_int(s.get(), 0);
    }
    void exec(const std::string &sql) override { server::exec(m_db, sql); }
    void recordVersion(int version) override
    {
        Statement s = prepare(m_db, "INSERT INTO schema_version (version, applied) VALUES (?1, ?2)");
        bindInt(m_db, s.get(), 1, version);
        bindInt(m_db, s.get(), 2, std::int64_t(std::time(nullptr)));
        if (sqlite3_step(s.get()) != SQLITE_DONE)
            throw dbError(m_db, "cannot record the schema version");
    }
    void commit() override { server::exec(m_db, "COMMIT"); }
    void rollback() noexcept override { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db;
};

SqliteMetadataStore::SqliteMetadataStore(const std::filesystem::path &file)
    : m_file(file)
{
    sqlite3 *raw = nullptr;
    // FULLMUTEX makes SQLite serialize use of the handle as well. NOFOLLOW refuses to open the
    // database through a symbolic link.
    const int rc = sqlite3_open_v2(
        file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    // Taken before the result is checked: SQLite usually returns a handle even when opening fails,
    // and the deleter must close it.
    m_db.reset(raw);
    if (rc != SQLITE_OK)
        throw dbError(raw, "cannot open the database " + file.string());
    // Makes a statement wait up to five seconds for another process's lock instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db.get(), kBusyTimeoutMs);
    // WAL lets readers go on while a writer commits. synchronous=FULL syncs the log at every
    // commit, which is what makes an answered upload durable.
    server::exec(m_db.get(), "PRAGMA journal_mode=WAL");
    server::exec(m_db.get(), "PRAGMA synchronous=FULL");
    Schema schema(m_db.get());
    // Migrations run before the constructor returns, so every other method sees the current
    // schema.
    applyMigrations(schema);
}

SqliteMetadataStore::~SqliteMetadataStore() = default;

std::unique_ptr<SweepLease> SqliteMetadataStore::trySweepLease()
{
    // The lock file sits beside the database, so every store opening the same database contends
    // for the same lock.
    const std::string path = m_file.string() + ".sweep-lock";
    // The file is created if absent, with owner-only access. O_NOFOLLOW refuses a symbolic link
    // put in its place, and O_CLOEXEC keeps the descriptor out of child processes.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // LOCK_NB turns a held lock into EWOULDBLOCK. That means another sweep holds the lease, so the
    // result is no lease rather than an error.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return nullptr;
        throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
    }
    return std::make_unique<SqliteSweepLease>(std::move(fd));
}

void SqliteMetadataStore::add(const VideoRecord &r)
{
    // m_mutex serializes statements on this connection, so the sqlite3_errmsg read after a step
    // belongs to that step.
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db,
                          "INSERT INTO videos (id, token_hash, bytes, width, height, duration_ms, created,"
                          " has_poster, key_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    bindText(db, s.get(), 1, r.id);
    bindText(db, s.get(), 2, r.tokenHash);
    bindInt(db, s.get(), 3, std::int64_t(r.bytes));
    bindInt(db, s.get(), 4, r.width);
    bindInt(db, s.get(), 5, r.height);
    bindInt(db, s.get(), 6, r.durationMs);
    bindInt(db, s.get(), 7, r.createdUnix);
    bindInt(db, s.get(), 8, r.hasPoster ? 1 : 0);
    bindKeyName(db, s.get(), 9, r.keyName);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw dbError(db, "cannot add the video");
}

std::optional<VideoRecord> SqliteMetadataStore::find(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db, (std::string("SELECT ") + kVideoColumns + " FROM videos WHERE id = ?1").c_str());
    bindText(db, s.get(), 1, id);
    const int rc = sqlite3_step(s.get());
    // No row means no such video, reported as nullopt rather than as an error.
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw dbError(db, "cannot read the video");
    return videoAt(s.get());
}

bool SqliteMetadataStore::remove(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db, "DELETE FROM videos WHERE id = ?1");
    bindText(db, s.get(), 1, id);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw dbError(db, "cannot remove the video");
    // sqlite3_changes tells whether a row matched, so removing an unknown id returns false.
    return sqlite3_changes(db) > 0;
}

std::vector<std::string> SqliteMetadataStore::createdBefore(std::int64_t unixSeconds, int limit)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    // Oldest first and at most limit ids per call, so a sweep works through a backlog in bounded
    // batches.
    Statement s = prepare(db, "SELECT id FROM videos WHERE created < ?1 ORDER BY created LIMIT ?2");
    bindInt(db, s.get(), 1, unixSeconds);
    bindInt(db, s.get(), 2, limit);
    std::vector<std::string> ids;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        ids.push_back(columnText(s.get(), 0));
    if (rc != SQLITE_DONE)
        throw dbError(db, "cannot list old videos");
    return ids;
}

std::int64_t SqliteMetadataStore::count()
{
    std::lock_guard lock(m_mutex);
    Statement s = prepare(m_db.get(), "SELECT count(*) FROM videos");
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        throw dbError(m_db.get(), "cannot count the videos");
    return sqlite3_column_int64(s.get(), 0);
}

std::vector<VideoRecord> SqliteMetadataStore::videos(const std::optional<std::string> &keyName)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    // Without a key every video is listed; with one, only that key's. An empty name matches
    // nothing, since videos without a key hold NULL, which never equals a value. Sorting by id
    // after created keeps the order stable for videos created in the same second.
    const std::string sql = std::string("SELECT ") + kVideoColumns + " FROM videos"
        + (keyName ? " WHERE key_name = ?1" : "") + " ORDER BY created, id";
    Statement s = prepare(db, sql.c_str());
    if (keyName)
        bindText(db, s.get(), 1, *keyName);
    std::vector<VideoRecord> out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        out.push_back(videoAt(s.get()));
    if (rc != SQLITE_DONE)
        throw dbError(db, "cannot list the videos");
    return out;
}

std::uint64_t SqliteMetadataStore::bytesStoredWithKeySince(std::string_view keyName, std::int64_t unixSeconds)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    // SUM over no rows is NULL, which COALESCE turns into 0. The condition created >= ?2 also
    // counts an upload made exactly at the window's start.
    Statement s = prepare(db, "SELECT COALESCE(SUM(bytes), 0) FROM videos WHERE key_name = ?1 AND created >= ?2");
    bindText(db, s.get(), 1, keyName);
    bindInt(db, s.get(), 2, unixSeconds);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        throw dbError(db, "cannot add up the key's uploads");
    return std::uint64_t(sqlite3_column_int64(s.get(), 0));
}

bool SqliteMetadataStore::addKey(const UploadKeyRecord &k)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    // ON CONFLICT DO NOTHING turns a duplicate name into zero changed rows, so addKey returns
    // false instead of throwing.
    Statement s = prepare(db,
                          "INSERT INTO upload_keys (name, key_hash, created, revoked) VALUES (?1, ?2, ?3, ?4)"
                          " ON CONFLICT (name) DO NOTHING");
    bindText(db, s.get(), 1, k.name);
    bindText(db, s.get(), 2, k.keyHash);
    bindInt(db, s.get(), 3, k.createdUnix);
    bindInt(db, s.get(), 4, k.revokedUnix);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw dbError(db, "cannot add the key");
    return sqlite3_changes(db) > 0;
}

std::vector<UploadKeyRecord> SqliteMetadataStore::keys()
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db, "SELECT name, key_hash, created, revoked FROM upload_keys ORDER BY name");
    std::vector<UploadKeyRecord> out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        out.push_back({columnText(s.get(), 0), columnText(s.get(), 1), sqlite3_column_int64(s.get(), 2),
                       sqlite3_column_int64(s.get(), 3)});
    if (rc != SQLITE_DONE)
        throw dbError(db, "cannot list the keys");
    return out;
}

bool SqliteMetadataStore::revokeKey(std::string_view name, std::int64_t unixSeconds)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    // revoked = 0 marks a key still in force. The condition keeps the first revocation time, and
    // revoking a second time returns false.
    Statement s = prepare(db, "UPDATE upload_keys SET revoked = ?2 WHERE name = ?1 AND revoked = 0");
    bindText(db, s.get(), 1, name);
    bindInt(db, s.get(), 2, unixSeconds);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw dbError(db, "cannot revoke the key");
    return sqlite3_changes(db) > 0;
}

// Shares one lock, prepare, step and change count among the writes below. The caller's bind
// callback runs under the lock with the statement it fills.
int SqliteMetadataStore::change(const char *sql, const std::function<void(sqlite3 *, sqlite3_stmt *)> &bind,
                                const char *what)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db, sql);
    bind(db, s.get());
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw dbError(db, what);
    // Read before the lock is released, so the count belongs to this statement and not to another
    // thread's.
    return sqlite3_changes(db);
}

void SqliteMetadataStore::addResumable(const ResumableRecord &r)
{
    change(
        "INSERT INTO resumable_uploads (id_hash, key_name, length, received, created, expires, store_state)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        [&](sqlite3 *db, sqlite3_stmt *s) {
            bindText(db, s, 1, r.idHash);
            bindKeyName(db, s, 2, r.keyName);
            bindInt(db, s, 3, std::int64_t(r.length));
            bindInt(db, s, 4, std::int64_t(r.offset));
            bindInt(db, s, 5, r.createdUnix);
            bindInt(db, s, 6, r.expiresUnix);
            bindText(db, s, 7, r.storeState);
        },
        "cannot add the upload");
}

std::optional<ResumableRecord> SqliteMetadataStore::findResumable(std::string_view idHash)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(
        db, (std::string("SELECT ") + kResumableColumns + " FROM resumable_uploads WHERE id_hash = ?1").c_str());
    bindText(db, s.get(), 1, idHash);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw dbError(db, "cannot read the upload");
    return resumableAt(s.get());
}

bool SqliteMetadataStore::advanceResumable(std::string_view idHash, std::uint64_t from, std::uint64_t to,
                                           std::string_view storeState)
{
    // Compare-and-set: the row moves only if it still sits at from and has no outcome. E.g. two
    // requests both read received = 1000; the first moves it to 2000, and the second then matches
    // nothing and gets false.
    return change(
               "UPDATE resumable_uploads SET received = ?3, store_state = ?4"
               " WHERE id_hash = ?1 AND received = ?2 AND outcome_status = 0",
               [&](sqlite3 *db, sqlite3_stmt *s) {
                   bindText(db, s, 1, idHash);
                   bindInt(db, s, 2, std::int64_t(from));
                   bindInt(db, s, 3, std::int64_t(to));
                   bindText(db, s, 4, storeState);
               },
               "cannot record the upload's progress")
        > 0;
}

bool SqliteMetadataStore::finishResumable(std::string_view idHash, int status, std::string_view text,
                                          std::string_view secret)
{
    // Once outcome_status holds a nonzero status, no later call matches, so an outcome already
    // recorded is never replaced.
    return change(
               "UPDATE resumable_uploads SET outcome_status = ?2, outcome_text = ?3, outcome_secret = ?4"
               " WHERE id_hash = ?1 AND outcome_status = 0",
               [&](sqlite3 *db, sqlite3_stmt *s) {
                   bindText(db, s, 1, idHash);
                   bindInt(db, s, 2, status);
                   bindText(db, s, 3, text);
                   bindText(db, s, 4, secret);
               },
               "cannot record the upload's outcome")
        > 0;
}

bool SqliteMetadataStore::removeResumable(std::string_view idHash)
{
    // False when no row had that hash, e.g. when it was already removed.
    return change(
               "DELETE FROM resumable_uploads WHERE id_hash = ?1",
               [&](sqlite3 *db, sqlite3_stmt *s) { bindText(db, s, 1, idHash); }, "cannot remove the upload")
        > 0;
}

std::vector<ResumableRecord> SqliteMetadataStore::resumablesExpiredBefore(std::int64_t unixSeconds, int limit)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    // Soonest expiry first and at most limit rows, each with every column, so the stored state of
    // each expired upload comes back with it.
    Statement s = prepare(db,
                          (std::string("SELECT ") + kResumableColumns
                           + " FROM resumable_uploads WHERE expires < ?1 ORDER BY expires LIMIT ?2")
                              .c_str());
    bindInt(db, s.get(), 1, unixSeconds);
    bindInt(db, s.get(), 2, limit);
    std::vector<ResumableRecord> out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        out.push_back(resumableAt(s.get()));
    if (rc != SQLITE_DONE)
        throw dbError(db, "cannot list expired uploads");
    return out;
}

} // namespace server
