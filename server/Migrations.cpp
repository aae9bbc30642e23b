#include "Migrations.h"

#include <stdexcept>

namespace server {

const char *const kVersionTableSql = "CREATE TABLE IF NOT EXISTS schema_version ("
                                     " version INTEGER PRIMARY KEY NOT NULL, applied BIGINT NOT NULL)";

const std::vector<Migration> &migrations()
{
    // Never edit a step once released: databases out there have applied
    // it. Change the schema by appending a step.
    static const std::vector<Migration> list = {
        {1, "videos",
         // IF NOT EXISTS: files made before versioning already have this
         // table, with exactly these columns.
         "CREATE TABLE IF NOT EXISTS videos ("
         " id TEXT PRIMARY KEY NOT NULL,"
         " token_hash TEXT NOT NULL,"
         " bytes BIGINT NOT NULL,"
         " width INTEGER NOT NULL,"
         " height INTEGER NOT NULL,"
         " duration_ms BIGINT NOT NULL,"
         " created BIGINT NOT NULL,"
         " has_poster INTEGER NOT NULL DEFAULT 0);"
         "CREATE INDEX IF NOT EXISTS videos_created ON videos(created)"},
        {2, "upload keys",
         // A key's name stays taken after it is revoked, so key_name on a
         // video always names the one key it came with (NULL: an open upload).
         "CREATE TABLE upload_keys ("
         " name TEXT PRIMARY KEY NOT NULL,"
         " key_hash TEXT NOT NULL UNIQUE,"
         " created BIGINT NOT NULL,"
         " revoked BIGINT NOT NULL DEFAULT 0);"
         "ALTER TABLE videos ADD COLUMN key_name TEXT;"
         "CREATE INDEX videos_key_created ON videos(key_name, created)"},
        {3, "resumable uploads",
         // The id's hash, never the id: see ResumableRecord.
         "CREATE TABLE resumable_uploads ("
         " id_hash TEXT PRIMARY KEY NOT NULL,"
         " key_name TEXT,"
         " length BIGINT NOT NULL,"
         " received BIGINT NOT NULL DEFAULT 0,"
         " created BIGINT NOT NULL,"
         " expires BIGINT NOT NULL,"
         " store_state TEXT NOT NULL DEFAULT '',"
         " outcome_status INTEGER NOT NULL DEFAULT 0,"
         " outcome_text TEXT NOT NULL DEFAULT '',"
         " outcome_secret TEXT NOT NULL DEFAULT '');"
         "CREATE INDEX resumable_uploads_expires ON resumable_uploads(expires)"},
    };
    return list;
}

int latestSchemaVersion() { return migrations().back().version; }

namespace {

struct NewerSchema : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Applies `m` unless the database already has it; true when it applied.
bool applyStep(SchemaTarget &target, const Migration &m)
{
    target.begin();
    try {
        const int current = target.version();
        if (current > latestSchemaVersion())
            throw NewerSchema("the database has schema version " + std::to_string(current)
                              + ", made by a newer vidlark-server; this one knows versions up to "
                              + std::to_string(latestSchemaVersion()));
        if (current >= m.version) {
            target.commit();
            return false;
        }
        target.exec(m.sqlFor(target.dialect()));
        target.recordVersion(m.version);
        target.commit();
        return true;
    } catch (const NewerSchema &) {
        target.rollback();
        throw;
    } catch (const std::exception &e) {
        target.rollback();
        throw std::runtime_error("schema step " + std::to_string(m.version) + " (" + m.what + "): " + e.what());
    }
}

} // namespace

int applyMigrations(SchemaTarget &target)
{
    target.ensureVersionTable();
    int applied = 0;
    for (const Migration &m : migrations()) {
        if (applyStep(target, m))
            ++applied;
    }
    return applied;
}

} // namespace server
