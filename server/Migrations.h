#pragma once

#include <string>
#include <vector>

namespace server {

enum class SqlDialect { Sqlite, Postgres };

// One step of the database schema. Steps are applied in order, each in its
// own transaction together with its row in schema_version, so a database is
// always at exactly one known version.
struct Migration {
    int version = 0;
    const char *what = "";
    const char *sql = ""; // statements understood by both databases
    const char *postgresSql = nullptr; // where PostgreSQL needs other words
    const char *sqlFor(SqlDialect d) const { return d == SqlDialect::Postgres && postgresSql ? postgresSql : sql; }
};

const std::vector<Migration> &migrations();
// The table that records the applied steps, in words both databases take.
extern const char *const kVersionTableSql;
int latestSchemaVersion();

// What a database must offer to be migrated. begin() takes the write lock
// that keeps a second instance from applying the same step at the same time.
class SchemaTarget
{
public:
    virtual ~SchemaTarget() = default;
    virtual SqlDialect dialect() const = 0;
    // Creates schema_version when missing (on its own, outside begin()).
    virtual void ensureVersionTable() = 0;
    virtual void begin() = 0;
    // The highest applied version, 0 for an empty database; inside begin().
    virtual int version() = 0;
    virtual void exec(const std::string &sql) = 0;
    virtual void recordVersion(int version) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
};

// Brings the database to latestSchemaVersion() and returns how many steps
// this call applied (0 when another instance had done them). Throws when
// the database was made by a newer program, whose schema this one would
// misread, or when a step fails (that step is rolled back).
int applyMigrations(SchemaTarget &target);

} // namespace server
