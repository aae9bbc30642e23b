/*
 * Keeps video, upload-key and resumable-upload records in PostgreSQL through libpq. The
 * constructor checks the address, takes a session advisory lock on a connection of its own, and
 * runs the schema migrations through the Schema adapter. After that, every record call goes
 * through withConnection. It borrows a connection from a pool of idle connections plus a count of
 * open ones, guarded by m_mutex and m_returned. It runs bound-parameter statements through run and
 * maps text rows into records by column position. A lost connection empties the idle pool and, for
 * reads only, is tried once more; the sweep lock uses its own connection outside the pool.
 */
#include "PostgresMetadataStore.h"

#include "MetadataLocation.h"
#include "Migrations.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace server {

namespace {

// Advisory lock keys are per database; they only need to differ from the
// keys of any other program that shares the database.
constexpr std::int64_t kSchemaLockKey = 0x766964'6c61'726b01; // "vidlark" 1
// The sweep key differs from the schema key, so holding one lock never blocks the other.
constexpr std::int64_t kSweepLockKey = 0x766964'6c61'726b02; // "vidlark" 2
// An unreachable database fails the start (or a request) after this long
// instead of hanging it; seconds, as libpq takes it.
constexpr const char *kConnectTimeoutS = "10";

// libpq's messages end in a newline. This drops trailing newlines and spaces so a message can sit
// inside a sentence, and reads a null pointer as empty.
std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Prefers the result's own message. With no result (as after a lost connection) or an empty
// message, it falls back to the connection's latest one.
std::runtime_error pgError(PGconn *c, const PGresult *r, const std::string &what)
{
    const char *text = r ? PQresultErrorMessage(r) : nullptr;
    if (!text || !*text)
        text = PQerrorMessage(c);
    return std::runtime_error(what + ": " + trimmed(text));
}

// Runs one statement with its values bound as parameters (never spliced
// into the text) and checks that it answered as `expected`.
PgResult run(PGconn *c, const char *sql, std::initializer_list<std::string> params, ExecStatusType expected,
             const char *what)
{
    // The pointers point into `params`, which outlives the call. Parameters and results travel as
    // text (null formats, result format 0). No parameter can be SQL NULL, so statements that need
    // NULL map '' to it with NULLIF.
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const std::string &p : params)
        values.push_back(p.c_str());
    PgResult r(PQexecParams(c, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    if (!r || PQresultStatus(r.get()) != expected)
        throw pgError(c, r.get(), what);
    return r;
}

// Used for fixed text with no values: BEGIN, COMMIT and migration scripts. A script may hold
// several statements, which PQexec accepts and PQexecParams does not.
PgResult runScript(PGconn *c, const std::string &sql, const char *what)
{
    PgResult r(PQexec(c, sql.c_str()));
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw pgError(c, r.get(), what);
    return r;
}

// Reads a text-format integer cell: "42" gives 42. A NULL cell reads as an empty string, which
// from_chars rejects, so it throws like any non-number.
std::int64_t int64At(const PGresult *r, int row, int col)
{
    const char *text = PQgetvalue(r, row, col);
    const char *end = text + PQgetlength(r, row, col);
    std::int64_t v = 0;
    if (std::from_chars(text, end, v).ec != std::errc())
        throw std::runtime_error("the database answered a number as \"" + std::string(text, end) + "\"");
    return v;
}

std::string textAt(const PGresult *r, int row, int col)
{
    return std::string(PQgetvalue(r, row, col), std::size_t(PQgetlength(r, row, col)));
}

// PostgreSQL writes a boolean as "t" or "f" in text results.
bool trueAt(const PGresult *r, int row, int col) { return textAt(r, row, col) == "t"; }

// This column order fixes the indexes videoAt reads, so the two must change together.
#define VIDLARK_VIDEO_COLUMNS "id, token_hash, bytes, width, height, duration_ms, created, has_poster, key_name"

// A NULL key_name (an open upload) reads as an empty name.
VideoRecord videoAt(const PGresult *q, int row)
{
    VideoRecord r;
    r.id = textAt(q, row, 0);
    r.tokenHash = textAt(q, row, 1);
    r.bytes = std::uint64_t(int64At(q, row, 2));
    r.width = int(int64At(q, row, 3));
    r.height = int(int64At(q, row, 4));
    r.durationMs = int64At(q, row, 5);
    r.createdUnix = int64At(q, row, 6);
    // has_poster is stored as an integer, which add writes as "1" or "0".
    r.hasPoster = int64At(q, row, 7) != 0;
    r.keyName = textAt(q, row, 8);
    return r;
}

// As with the video columns, this order fixes the indexes resumableAt reads.
#define VIDLARK_RESUMABLE_COLUMNS                                                                                      \
    "id_hash, key_name, length, received, created, expires, store_state, outcome_status, outcome_text, outcome_secret"

// NULL text cells read as empty. So an upload added with an empty key name (stored as NULL) comes
// back with an empty one. A NULL numeric cell would throw in int64At.
ResumableRecord resumableAt(const PGresult *q, int row)
{
    ResumableRecord r;
    r.idHash = textAt(q, row, 0);
    r.keyName = textAt(q, row, 1);
    r.length = std::uint64_t(int64At(q, row, 2));
    r.offset = std::uint64_t(int64At(q, row, 3));
    r.createdUnix = int64At(q, row, 4);
    r.expiresUnix = int64At(q, row, 5);
    r.storeState = textAt(q, row, 6);
    r.outcomeStatus = int(int64At(q, row, 7));
    r.outcomeText = textAt(q, row, 8);
    r.outcomeSecret = textAt(q, row, 9);
    return r;
}

// PQcmdTuples gives the row count of an INSERT, UPDATE or DELETE as text. "0" means the WHERE
// clause matched nothing, which callers report as false.
bool changedRows(const PgResult &r) { return std::string_view(PQcmdTuples(r.get())) != "0"; }

// The server's notes ("relation ... already exists, skipping") would land
// in the log at every start; warnings still do.
void logWarnings(void *, const char *message)
{
    // Installed on each connection as its notice processor. libpq's messages carry their own
    // newline, so none is added.
    if (std::strncmp(message, "NOTICE:", 7) != 0 && std::strncmp(message, "DEBUG:", 6) != 0
        && std::strncmp(message, "INFO:", 5) != 0)
        std::fprintf(stderr, "database: %s", message);
}

// The sweep lock lives as long as its own connection: closing it releases
// the lock, also when this process dies.
class PostgresSweepLease : public SweepLease
{
public:
    // Owns the connection whose session took the lock; destroying the lease closes that
    // connection.
    explicit PostgresSweepLease(PgConnection c)
        : m_connection(std::move(c))
    {
    }

private:
    PgConnection m_connection;
};

// libpq's reasons for refusing a malformed address quote the part it could
// not read, which may be the password: the message leaves them out.
// Returns the password the address holds, if any.
std::string checkAddress(const std::string &address, const std::string &shown)
{
    // The error text is freed unread. A null options array means the address did not parse.
    char *err = nullptr;
    PQconninfoOption *options = PQconninfoParse(address.c_str(), &err);
    PQfreemem(err);
    if (!options)
        throw std::runtime_error("the database address " + shown
                                 + " is not valid: check its form and the percent-encoding of special characters");
    std::string password;
    // The options array ends at an entry with a null keyword. A password supplied only through
    // PGPASSWORD or ~/.pgpass is not in the parsed address, and the result is then empty.
    for (const PQconninfoOption *o = options; o->keyword; ++o) {
        if (std::strcmp(o->keyword, "password") == 0 && o->val)
            password = o->val;
    }
    PQconninfoFree(options);
    return password;
}

// Belt and braces for libpq's connection messages: none is known to quote
// the password, and none will reach a log if one ever does.
std::string withoutPassword(std::string text, const std::string &password)
{
    // An empty password returns the text unchanged, because searching for an empty string would
    // match at every position.
    if (password.empty())
        return text;
    // Each pass searches from the start again and masks one occurrence, so every copy is masked.
    // Example: "auth s3cr failed" with password s3cr becomes "auth *** failed".
    for (std::size_t at; (at = text.find(password)) != std::string::npos;)
        text.replace(at, password.size(), "***");
    return text;
}

} // namespace

// A pooled connection, given back when it goes out of scope unless it is
// broken or was left inside a transaction; then it is closed instead.
class PostgresMetadataStore::Borrowed
{
public:
    Borrowed(PostgresMetadataStore &store, PgConnection c)
        : m_store(&store)
        , m_connection(std::move(c))
    {
    }
    // The move clears the source's store pointer, so only one object gives the connection back.
    Borrowed(Borrowed &&o) noexcept
        : m_store(std::exchange(o.m_store, nullptr))
        , m_connection(std::move(o.m_connection))
    {
    }
    Borrowed &operator=(Borrowed &&) = delete;
    // Returns the connection on every exit from the borrower's scope, exceptions included;
    // giveBack decides whether to keep it or close it.
    ~Borrowed()
    {
        if (m_store)
            m_store->giveBack(std::move(m_connection));
    }
    PGconn *get() const { return m_connection.get(); }

private:
    PostgresMetadataStore *m_store;
    PgConnection m_connection;
};

// Adapts one connection to the migration steps that applyMigrations drives. Each step throws a
// runtime_error carrying the database's message.
class PostgresMetadataStore::Schema : public SchemaTarget
{
public:
    explicit Schema(PGconn *c)
        : m_c(c)
    {
    }
    SqlDialect dialect() const override { return SqlDialect::Postgres; }
    void ensureVersionTable() override { runScript(m_c, kVersionTableSql, "cannot create schema_version"); }
    void begin() override { runScript(m_c, "BEGIN", "cannot begin a transaction"); }
    // COALESCE makes an empty schema_version table read as version 0.
    int version() override
    {
        PgResult r = run(m_c, "SELECT COALESCE(MAX(version), 0) FROM schema_version", {}, PGRES_TUPLES_OK,
                         "cannot read the schema version");
        return int(int64At(r.get(), 0, 0));
    }
    void exec(const std::string &sql) override { runScript(m_c, sql, "cannot change the schema"); }
    void recordVersion(int version) override
    {
        // Records the version together with the current Unix time in seconds.
        run(m_c, "INSERT INTO schema_version (version, applied) VALUES ($1, $2)",
            {std::to_string(version), std::to_string(std::time(nullptr))}, PGRES_COMMAND_OK,
            "cannot record the schema version");
    }
    void commit() override { runScript(m_c, "COMMIT", "cannot commit"); }
    // Being noexcept, it can run during error handling. Its result, success or not, is freed at
    // once and never checked.
    void rollback() noexcept override { PgResult(PQexec(m_c, "ROLLBACK")); }

private:
    PGconn *m_c;
};

// Members initialise in declaration order, so m_shown and m_password read an m_address that is
// already set. A malformed address throws from checkAddress before any connection is tried. A
// maxConnections of 0 or below becomes 1.
PostgresMetadataStore::PostgresMetadataStore(std::string address, int maxConnections)
    : m_address(std::move(address))
    , m_shown(maskPassword(m_address))
    , m_password(checkAddress(m_address, m_shown))
    , m_maxConnections(std::max(1, maxConnections))
{
    // A connection of its own: the session lock ends with it, also when a
    // step throws or the process dies halfway.
    PgConnection c = connect();
    // pg_advisory_lock waits while another starting instance holds the key, so migrations run one
    // instance at a time. This connection never joins the pool, which starts empty.
    run(c.get(), "SELECT pg_advisory_lock($1)", {std::to_string(kSchemaLockKey)}, PGRES_TUPLES_OK,
        "cannot lock the schema");
    Schema schema(c.get());
    try {
        applyMigrations(schema);
    } catch (const std::exception &e) {
        // Errors from the steps are prefixed with the masked address, never with the one holding
        // the password.
        throw std::runtime_error("database " + m_shown + ": " + e.what());
    }
}

PostgresMetadataStore::~PostgresMetadataStore() = default;

PgConnection PostgresMetadataStore::connect() const
{
    // Later keywords win, so the address may override these defaults.
    const char *keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    // The third argument, expand_dbname, makes libpq read the dbname value as a full connection
    // string or URL.
    const char *values[] = {kConnectTimeoutS, "vidlark-server", m_address.c_str(), nullptr};
    PgConnection c(PQconnectdbParams(keys, values, 1));
    // PQconnectdbParams returns null only when it cannot allocate. A refused or unreachable server
    // instead gives a handle in a bad state, which is reported as MetadataUnavailable with the
    // password masked out.
    if (!c)
        throw std::runtime_error("cannot connect to the database " + m_shown + ": out of memory");
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw MetadataUnavailable("cannot connect to the database " + m_shown + ": "
                                  + withoutPassword(trimmed(PQerrorMessage(c.get())), m_password));
    PQsetNoticeProcessor(c.get(), logWarnings, nullptr);
    return c;
}

PostgresMetadataStore::Borrowed PostgresMetadataStore::borrow()
{
    {
        std::unique_lock lock(m_mutex);
        // Waits until a connection is idle or fewer than m_maxConnections are open. Example: with
        // a limit of 16, all sixteen borrowed and none idle, the caller sleeps until giveBack or
        // dropIdle notifies.
        m_returned.wait(lock, [this] { return !m_idle.empty() || m_open < m_maxConnections; });
        if (!m_idle.empty()) {
            PgConnection c = std::move(m_idle.back());
            m_idle.pop_back();
            return Borrowed(*this, std::move(c));
        }
        // Counting the new connection before leaving the lock reserves its slot. The slow connect
        // can then run unlocked without other callers going over the limit.
        ++m_open;
    }
    try {
        return Borrowed(*this, connect());
    } catch (...) {
        // A failed connect gives back a null handle, which giveBack treats as broken: it releases
        // the reserved slot and wakes a waiter.
        giveBack(nullptr);
        throw;
    }
}

void PostgresMetadataStore::giveBack(PgConnection c)
{
    // Keeps only a connection that is healthy and outside any transaction. A connection left in a
    // transaction, failed or busy would carry its state into the next caller's statements.
    const bool reusable = c && PQstatus(c.get()) == CONNECTION_OK && PQtransactionStatus(c.get()) == PQTRANS_IDLE;
    {
        std::lock_guard lock(m_mutex);
        if (reusable)
            m_idle.push_back(std::move(c));
        else
            --m_open;
    }
    // One waiter is enough, since either one idle connection or one free slot has appeared.
    m_returned.notify_one();
    // A broken connection (c not reusable) is closed here, outside the lock.
}

void PostgresMetadataStore::dropIdle()
{
    // The idle connections move out under the lock and close when `idle` goes out of scope, after
    // the lock is released. notify_all is used because several slots may have freed at once.
    std::vector<PgConnection> idle;
    {
        std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
        m_open -= int(idle.size());
    }
    m_returned.notify_all();
}

// A lost connection usually means the server restarted, and then every
// idle one is lost too: they are all closed, so the next calls connect
// afresh. Reads are repeated once on a new connection: nothing changed, so
// nothing doubles. Writes are not repeated: a lost answer may hide a done
// change.
template <typename F>
auto PostgresMetadataStore::withConnection(bool retryOnLostConnection, F &&f)
{
    // At most two attempts: a second one runs only for a read whose first attempt lost its
    // connection.
    for (int attempt = 0;; ++attempt) {
        Borrowed c = borrow();
        try {
            return f(c.get());
        } catch (const std::exception &e) {
            // Errors on a live connection, such as a violated constraint or an unreadable number,
            // pass through unchanged. Only a connection now in CONNECTION_BAD counts as lost.
            if (PQstatus(c.get()) != CONNECTION_BAD)
                throw;
            // The lost connection is given back when `c` leaves scope; being broken, it is closed
            // and its slot freed. A retry then finds no idle connection and connects afresh.
            dropIdle();
            if (!retryOnLostConnection || attempt > 0)
                throw MetadataUnavailable("lost the connection to the database " + m_shown + ": " + e.what());
        }
    }
}

void PostgresMetadataStore::add(const VideoRecord &r)
{
    // An empty key name goes in as NULL through NULLIF, which videoAt reads back as empty.
    withConnection(false, [&](PGconn *c) {
        run(c,
            "INSERT INTO videos (id, token_hash, bytes, width, height, duration_ms, created, has_poster, key_name)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, NULLIF($9, ''))",
            {r.id, r.tokenHash, std::to_string(r.bytes), std::to_string(r.width), std::to_string(r.height),
             std::to_string(r.durationMs), std::to_string(r.createdUnix), r.hasPoster ? "1" : "0", r.keyName},
            PGRES_COMMAND_OK, "cannot add the video");
    });
}

std::optional<VideoRecord> PostgresMetadataStore::find(std::string_view id)
{
    return withConnection(true, [&](PGconn *c) -> std::optional<VideoRecord> {
        // A missing id gives no rows and so nullopt; only the first row is read.
        PgResult res = run(c, "SELECT " VIDLARK_VIDEO_COLUMNS " FROM videos WHERE id = $1", {std::string(id)},
                           PGRES_TUPLES_OK, "cannot read the video");
        if (PQntuples(res.get()) == 0)
            return std::nullopt;
        return videoAt(res.get(), 0);
    });
}

// Of two instances removing the same row at once, PostgreSQL lets one
// delete it and shows the other 0 rows: only one goes on to its objects.
bool PostgresMetadataStore::remove(std::string_view id)
{
    return withConnection(false, [&](PGconn *c) {
        PgResult r =
            run(c, "DELETE FROM videos WHERE id = $1", {std::string(id)}, PGRES_COMMAND_OK, "cannot remove the video");
        return std::string_view(PQcmdTuples(r.get())) != "0";
    });
}

std::vector<std::string> PostgresMetadataStore::createdBefore(std::int64_t unixSeconds, int limit)
{
    return withConnection(true, [&](PGconn *c) {
        // Returns at most `limit` ids, oldest first. The strict `created < $1` leaves out a video
        // created in exactly that second.
        PgResult r =
            run(c, "SELECT id FROM videos WHERE created < $1 ORDER BY created LIMIT $2",
                {std::to_string(unixSeconds), std::to_string(limit)}, PGRES_TUPLES_OK, "cannot list old videos");
        std::vector<std::string> ids;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            ids.push_back(textAt(r.get(), i, 0));
        return ids;
    });
}

std::int64_t PostgresMetadataStore::count()
{
    return withConnection(true, [&](PGconn *c) {
        PgResult r = run(c, "SELECT count(*) FROM videos", {}, PGRES_TUPLES_OK, "cannot count the videos");
        return int64At(r.get(), 0, 0);
    });
}

std::unique_ptr<SweepLease> PostgresMetadataStore::trySweepLease()
{
    // Uses its own connection, outside the pool and its limit, and outside withConnection, so a
    // connect failure throws. pg_try_advisory_lock answers at once; when it answers false, the
    // connection closes at return and nothing is held.
    PgConnection c = connect();
    PgResult r = run(c.get(), "SELECT pg_try_advisory_lock($1)", {std::to_string(kSweepLockKey)}, PGRES_TUPLES_OK,
                     "cannot lock the sweep");
    if (!trueAt(r.get(), 0, 0))
        return nullptr;
    return std::make_unique<PostgresSweepLease>(std::move(c));
}

std::vector<VideoRecord> PostgresMetadataStore::videos(const std::optional<std::string> &keyName)
{
    return withConnection(true, [&](PGconn *c) {
        // `key_name = $1` never matches NULL, so videos stored without a key name appear only in
        // the unfiltered list. Ordering by id after created keeps videos from the same second in a
        // fixed order.
        PgResult r = keyName ? run(c,
                                   "SELECT " VIDLARK_VIDEO_COLUMNS " FROM videos WHERE key_name = $1"
                                   " ORDER BY created, id",
                                   {*keyName}, PGRES_TUPLES_OK, "cannot list the videos")
                             : run(c, "SELECT " VIDLARK_VIDEO_COLUMNS " FROM videos ORDER BY created, id", {},
                                   PGRES_TUPLES_OK, "cannot list the videos");
        std::vector<VideoRecord> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back(videoAt(r.get(), i));
        return out;
    });
}

std::uint64_t PostgresMetadataStore::bytesStoredWithKeySince(std::string_view keyName, std::int64_t unixSeconds)
{
    return withConnection(true, [&](PGconn *c) {
        // SUM over no rows is NULL, so COALESCE turns a key with no uploads in range into 0. The
        // bound is inclusive: a video created exactly at unixSeconds counts.
        PgResult r = run(c, "SELECT COALESCE(SUM(bytes), 0) FROM videos WHERE key_name = $1 AND created >= $2",
                         {std::string(keyName), std::to_string(unixSeconds)}, PGRES_TUPLES_OK,
                         "cannot add up the key's uploads");
        return std::uint64_t(int64At(r.get(), 0, 0));
    });
}

bool PostgresMetadataStore::addKey(const UploadKeyRecord &k)
{
    return withConnection(false, [&](PGconn *c) {
        // ON CONFLICT leaves an existing name untouched with 0 rows changed, so a duplicate name
        // returns false instead of throwing.
        PgResult r = run(c,
                         "INSERT INTO upload_keys (name, key_hash, created, revoked) VALUES ($1, $2, $3, $4)"
                         " ON CONFLICT (name) DO NOTHING",
                         {k.name, k.keyHash, std::to_string(k.createdUnix), std::to_string(k.revokedUnix)},
                         PGRES_COMMAND_OK, "cannot add the key");
        return std::string_view(PQcmdTuples(r.get())) != "0";
    });
}

std::vector<UploadKeyRecord> PostgresMetadataStore::keys()
{
    return withConnection(true, [&](PGconn *c) {
        // COLLATE "C" sorts names bytewise, giving the same order under any database locale.
        PgResult r = run(c, "SELECT name, key_hash, created, revoked FROM upload_keys ORDER BY name COLLATE \"C\"", {},
                         PGRES_TUPLES_OK, "cannot list the keys");
        std::vector<UploadKeyRecord> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back(
                {textAt(r.get(), i, 0), textAt(r.get(), i, 1), int64At(r.get(), i, 2), int64At(r.get(), i, 3)});
        return out;
    });
}

bool PostgresMetadataStore::revokeKey(std::string_view name, std::int64_t unixSeconds)
{
    return withConnection(false, [&](PGconn *c) {
        // revoked = 0 marks a live key. A second revoke changes no row and returns false, keeping
        // the first revocation time.
        PgResult r = run(c, "UPDATE upload_keys SET revoked = $2 WHERE name = $1 AND revoked = 0",
                         {std::string(name), std::to_string(unixSeconds)}, PGRES_COMMAND_OK, "cannot revoke the key");
        return std::string_view(PQcmdTuples(r.get())) != "0";
    });
}

void PostgresMetadataStore::addResumable(const ResumableRecord &r)
{
    withConnection(false, [&](PGconn *c) {
        // An empty key name is stored as NULL. The outcome columns are not given, so they take the
        // table's defaults.
        run(c,
            "INSERT INTO resumable_uploads (id_hash, key_name, length, received, created, expires, store_state)"
            " VALUES ($1, NULLIF($2, ''), $3, $4, $5, $6, $7)",
            {r.idHash, r.keyName, std::to_string(r.length), std::to_string(r.offset), std::to_string(r.createdUnix),
             std::to_string(r.expiresUnix), r.storeState},
            PGRES_COMMAND_OK, "cannot add the upload");
    });
}

std::optional<ResumableRecord> PostgresMetadataStore::findResumable(std::string_view idHash)
{
    return withConnection(true, [&](PGconn *c) -> std::optional<ResumableRecord> {
        PgResult res = run(c, "SELECT " VIDLARK_RESUMABLE_COLUMNS " FROM resumable_uploads WHERE id_hash = $1",
                           {std::string(idHash)}, PGRES_TUPLES_OK, "cannot read the upload");
        if (PQntuples(res.get()) == 0)
            return std::nullopt;
        return resumableAt(res.get(), 0);
    });
}

bool PostgresMetadataStore::advanceResumable(std::string_view idHash, std::uint64_t from, std::uint64_t to,
                                             std::string_view storeState)
{
    return withConnection(false, [&](PGconn *c) {
        // Works as a compare-and-set: the row moves only if it still stands at `from` and has no
        // outcome. Of two writers that both advance from 0, one changes the row and the other gets
        // false.
        return changedRows(run(c,
                               "UPDATE resumable_uploads SET received = $3, store_state = $4"
                               " WHERE id_hash = $1 AND received = $2 AND outcome_status = 0",
                               {std::string(idHash), std::to_string(from), std::to_string(to), std::string(storeState)},
                               PGRES_COMMAND_OK, "cannot record the upload's progress"));
    });
}

bool PostgresMetadataStore::finishResumable(std::string_view idHash, int status, std::string_view text,
                                            std::string_view secret)
{
    return withConnection(false, [&](PGconn *c) {
        // outcome_status = 0 means no outcome yet. So the first outcome recorded wins, a later one
        // returns false, and advanceResumable no longer moves this row.
        return changedRows(
            run(c,
                "UPDATE resumable_uploads SET outcome_status = $2, outcome_text = $3, outcome_secret = $4"
                " WHERE id_hash = $1 AND outcome_status = 0",
                {std::string(idHash), std::to_string(status), std::string(text), std::string(secret)}, PGRES_COMMAND_OK,
                "cannot record the upload's outcome"));
    });
}

bool PostgresMetadataStore::removeResumable(std::string_view idHash)
{
    return withConnection(false, [&](PGconn *c) {
        // Returns false when no row had that id, as after another removal won.
        return changedRows(run(c, "DELETE FROM resumable_uploads WHERE id_hash = $1", {std::string(idHash)},
                               PGRES_COMMAND_OK, "cannot remove the upload"));
    });
}

std::vector<ResumableRecord> PostgresMetadataStore::resumablesExpiredBefore(std::int64_t unixSeconds, int limit)
{
    return withConnection(true, [&](PGconn *c) {
        // Returns rows that expire strictly before unixSeconds, soonest expiry first, at most
        // `limit` of them.
        PgResult r =
            run(c,
                "SELECT " VIDLARK_RESUMABLE_COLUMNS " FROM resumable_uploads WHERE expires < $1"
                " ORDER BY expires LIMIT $2",
                {std::to_string(unixSeconds), std::to_string(limit)}, PGRES_TUPLES_OK, "cannot list expired uploads");
        std::vector<ResumableRecord> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back(resumableAt(r.get(), i));
        return out;
    });
}

} // namespace server
