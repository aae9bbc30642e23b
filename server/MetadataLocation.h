#pragma once

#include "MetadataStore.h"

#include <memory>
#include <string>

namespace server {

// Where the list of videos lives: "sqlite:PATH" or a PostgreSQL address
// ("postgresql://USER@HOST:PORT/DB?..." or "postgres://...").
struct MetadataLocation {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    std::string target; // the file, or the whole PostgreSQL address

    // nullopt for anything else; `error` says what is wrong.
    static std::optional<MetadataLocation> parse(const std::string &text, std::string &error);
    // The default: SQLite in the data folder.
    static MetadataLocation inDataFolder(const std::string &dataDir);
    // The --metadata setting (checked when it was read), or the default.
    static MetadataLocation fromSetting(const std::string &setting, const std::string &dataDir);
};

// The address with any password replaced by "***", for messages and logs.
std::string maskPassword(const std::string &address);

// Opens the store and brings its schema up to date; throws with a message
// that never holds the password.
std::unique_ptr<MetadataStore> openMetadataStore(const MetadataLocation &where);

} // namespace server
