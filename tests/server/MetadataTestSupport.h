#pragma once

#include "MetadataLocation.h"
#include "MetadataStore.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A fresh, empty database for one test: a SQLite file in a temporary
// folder, or a new database in the cluster that tests/server/with-postgres.sh
// runs (VIDLARK_TEST_PG_URL). Dropped or deleted with the object.
class TestDatabase
{
public:
    // `kind` is "sqlite" or "postgresql"; nullptr with `error` set on failure.
    static std::unique_ptr<TestDatabase> create(const QString &kind, QString &error);
    ~TestDatabase();

    server::MetadataLocation location() const { return m_location; }
    // What --metadata takes.
    std::string argument() const;
    std::unique_ptr<server::MetadataStore> open() const;

    // A statement written by the test, values bound as $1, $2...; the
    // first column of the first row as a number, if any. Throws.
    std::optional<long long> query(const std::string &sql, const std::vector<std::string> &values = {}) const;

private:
    TestDatabase() = default;
    class Impl;
    std::unique_ptr<Impl> m_impl;
    server::MetadataLocation m_location;
};

// The server address of the test cluster without a database, or empty.
QString testPostgresUrl();
