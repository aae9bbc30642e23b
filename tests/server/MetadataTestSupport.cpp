/*
 * Creates a throwaway metadata database for each test and lets a test read one number back with
 * its own SQL. For SQLite the database is a file in a QTemporaryDir that is deleted with the
 * object. For PostgreSQL, create() issues CREATE DATABASE through the server's postgres database,
 * and the destructor drops the new database with FORCE. query() picks the engine by the location's
 * kind and opens a new connection for every statement, so no connection outlives a call.
 */
#include "MetadataTestSupport.h"

#include "PgHandles.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace {

// Shared by all TestDatabase objects in the process; being atomic, it gives distinct numbers even
// to databases created on different threads.
std::atomic<int> g_databaseCount {0};

// Opens the file and binds values[i] to the parameter named $i+1. It runs one step and returns
// column 0 of the first row as an integer, or nothing when the statement yields no row. It throws
// on any open, prepare, bind or step failure.
std::optional<long long> sqliteQuery(const std::string &file, const std::string &sql,
                                     const std::vector<std::string> &values)
{
    sqlite3 *db = nullptr;
    // owner closes the handle on every path, including a failed sqlite3_open, which SQLite still
    // requires to be closed.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owner(nullptr, sqlite3_close);
    const int rc = sqlite3_open(file.c_str(), &db);
    owner.reset(db);
    sqlite3_stmt *raw = nullptr;
    if (rc != SQLITE_OK || sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, sqlite3_finalize);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value with no matching $N in the statement throws instead of being dropped.
        // SQLITE_TRANSIENT makes SQLite copy the text.
        const int index = sqlite3_bind_parameter_index(raw, ("$" + std::to_string(i + 1)).c_str());
        if (index == 0 || sqlite3_bind_text(raw, index, values[i].c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
            throw std::runtime_error("cannot bind $" + std::to_string(i + 1));
    }
    const int step = sqlite3_step(raw);
    if (step == SQLITE_ROW)
        return sqlite3_column_int64(raw, 0);
    if (step != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    return std::nullopt;
}

server::PgConnection pgConnect(const std::string &url)
{
    server::PgConnection c(PQconnectdb(url.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(c.get()));
    return c;
}

// Every value goes as text, and the server infers each parameter's type. A command without rows,
// or a missing or null first cell, gives nothing.
std::optional<long long> pgQuery(const std::string &url, const std::string &sql, const std::vector<std::string> &values)
{
    server::PgConnection c = pgConnect(url);
    std::vector<const char *> params;
    for (const std::string &v : values)
        params.push_back(v.c_str());
    server::PgResult r(
        PQexecParams(c.get(), sql.c_str(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
    const ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
        throw std::runtime_error(PQresultErrorMessage(r.get()));
    if (st == PGRES_TUPLES_OK && PQntuples(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0))
        return std::stoll(PQgetvalue(r.get(), 0, 0));
    return std::nullopt;
}

} // namespace

class TestDatabase::Impl
{
public:
    QTemporaryDir folder; // SQLite
    std::string serverUrl, dbName; // PostgreSQL
};

QString testPostgresUrl() { return qEnvironmentVariable("VIDLARK_TEST_PG_URL"); }

std::unique_ptr<TestDatabase> TestDatabase::create(const QString &kind, QString &error)
{
    std::unique_ptr<TestDatabase> db(new TestDatabase);
    db->m_impl = std::make_unique<Impl>();
    // Any kind other than "sqlite" is treated as PostgreSQL.
    if (kind == "sqlite") {
        db->m_location = {server::MetadataLocation::Kind::Sqlite,
                          db->m_impl->folder.filePath("videos.sqlite").toStdString()};
        return db;
    }
    const QString url = testPostgresUrl();
    if (url.isEmpty()) {
        error = "VIDLARK_TEST_PG_URL is not set: run the test through tests/server/with-postgres.sh";
        return nullptr;
    }
    db->m_impl->serverUrl = url.toStdString();
    // Names made here, from a counter and the process id: nothing outside
    // reaches this text, and CREATE DATABASE takes no parameters.
    db->m_impl->dbName = "vidlark_t" + std::to_string(::getpid()) + "_" + std::to_string(++g_databaseCount);
    try {
        // Runs against the postgres database of the same server, since the new database does not
        // exist yet.
        pgQuery(db->m_impl->serverUrl + "/postgres", "CREATE DATABASE " + db->m_impl->dbName, {});
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
        return nullptr;
    }
    db->m_location = {server::MetadataLocation::Kind::Postgres, db->m_impl->serverUrl + "/" + db->m_impl->dbName};
    return db;
}

TestDatabase::~TestDatabase()
{
    // Only PostgreSQL databases have a name to drop; the SQLite file goes with the temporary
    // folder. Failures are logged with qWarning, never thrown out of the destructor.
    if (m_impl && !m_impl->dbName.empty()) {
        try {
            // WITH (FORCE) ends any connections a test left open, which would otherwise block the
            // drop.
            pgQuery(m_impl->serverUrl + "/postgres", "DROP DATABASE IF EXISTS " + m_impl->dbName + " WITH (FORCE)", {});
        } catch (const std::exception &e) {
            qWarning("cannot drop the test database %s: %s", m_impl->dbName.c_str(), e.what());
        }
    }
}

std::string TestDatabase::argument() const
{
    // SQLite targets get a sqlite: prefix; a PostgreSQL target is passed as its URL unchanged.
    return m_location.kind == server::MetadataLocation::Kind::Sqlite ? "sqlite:" + m_location.target
                                                                     : m_location.target;
}

std::unique_ptr<server::MetadataStore> TestDatabase::open() const { return server::openMetadataStore(m_location); }

std::optional<long long> TestDatabase::query(const std::string &sql, const std::vector<std::string> &values) const
{
    if (m_location.kind == server::MetadataLocation::Kind::Sqlite)
        return sqliteQuery(m_location.target, sql, values);
    return pgQuery(m_location.target, sql, values);
}
