#include "SqliteMetadataStore.h"

#include <sqlite3.h>

#include <stdexcept>

namespace server {

namespace {

// Another process (a backup, the sqlite3 shell) may hold the file briefly.
constexpr int kBusyTimeoutMs = 5000;

struct StmtFinalizer {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

std::runtime_error dbError(sqlite3 *db, const std::string &what)
{
    return std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Statement prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw dbError(db, "cannot prepare a query");
    return Statement(raw);
}

void bindText(sqlite3 *db, sqlite3_stmt *s, int index, std::string_view text)
{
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
    const unsigned char *t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char *>(t), std::size_t(sqlite3_column_bytes(s, col))) : std::string();
}

} // namespace

void SqliteMetadataStore::DbCloser::operator()(sqlite3 *db) const { sqlite3_close_v2(db); }

SqliteMetadataStore::SqliteMetadataStore(const std::filesystem::path &file)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX
                                       | SQLITE_OPEN_NOFOLLOW,
                                   nullptr);
    m_db.reset(raw);
    if (rc != SQLITE_OK)
        throw dbError(raw, "cannot open the database " + file.string());
    sqlite3_busy_timeout(m_db.get(), kBusyTimeoutMs);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE IF NOT EXISTS videos ("
         " id TEXT PRIMARY KEY NOT NULL,"
         " token_hash TEXT NOT NULL,"
         " bytes INTEGER NOT NULL,"
         " width INTEGER NOT NULL,"
         " height INTEGER NOT NULL,"
         " duration_ms INTEGER NOT NULL,"
         " created INTEGER NOT NULL,"
         " has_poster INTEGER NOT NULL DEFAULT 0)");
    exec("CREATE INDEX IF NOT EXISTS videos_created ON videos(created)");
}

SqliteMetadataStore::~SqliteMetadataStore() = default;

void SqliteMetadataStore::exec(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string text = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(std::string("database: ") + text);
    }
}

void SqliteMetadataStore::add(const VideoRecord &r)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db, "INSERT INTO videos (id, token_hash, bytes, width, height, duration_ms, created,"
                              " has_poster) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    bindText(db, s.get(), 1, r.id);
    bindText(db, s.get(), 2, r.tokenHash);
    bindInt(db, s.get(), 3, std::int64_t(r.bytes));
    bindInt(db, s.get(), 4, r.width);
    bindInt(db, s.get(), 5, r.height);
    bindInt(db, s.get(), 6, r.durationMs);
    bindInt(db, s.get(), 7, r.createdUnix);
    bindInt(db, s.get(), 8, r.hasPoster ? 1 : 0);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw dbError(db, "cannot add the video");
}

std::optional<VideoRecord> SqliteMetadataStore::find(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db, "SELECT id, token_hash, bytes, width, height, duration_ms, created, has_poster"
                              " FROM videos WHERE id = ?1");
    bindText(db, s.get(), 1, id);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw dbError(db, "cannot read the video");
    VideoRecord r;
    r.id = columnText(s.get(), 0);
    r.tokenHash = columnText(s.get(), 1);
    r.bytes = std::uint64_t(sqlite3_column_int64(s.get(), 2));
    r.width = sqlite3_column_int(s.get(), 3);
    r.height = sqlite3_column_int(s.get(), 4);
    r.durationMs = sqlite3_column_int64(s.get(), 5);
    r.createdUnix = sqlite3_column_int64(s.get(), 6);
    r.hasPoster = sqlite3_column_int(s.get(), 7) != 0;
    return r;
}

bool SqliteMetadataStore::remove(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
    Statement s = prepare(db, "DELETE FROM videos WHERE id = ?1");
    bindText(db, s.get(), 1, id);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throw dbError(db, "cannot remove the video");
    return sqlite3_changes(db) > 0;
}

std::vector<std::string> SqliteMetadataStore::createdBefore(std::int64_t unixSeconds, int limit)
{
    std::lock_guard lock(m_mutex);
    sqlite3 *db = m_db.get();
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

} // namespace server
