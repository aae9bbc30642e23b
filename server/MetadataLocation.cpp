/*
 * Turns the --metadata setting into a store kind and target, opens the matching store, and masks
 * passwords in addresses for messages. fromSetting falls back to a SQLite file in the data folder
 * when the setting is empty, and otherwise relies on parse, whose error text it prefixes with the
 * option name. openMetadataStore then picks the implementation by kind alone.
 */
#include "MetadataLocation.h"

#include "PostgresMetadataStore.h"
#include "SqliteMetadataStore.h"
#include "TextUtil.h"

#include <stdexcept>

namespace server {

namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr const char *kMask = "***";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// user:password@ in the authority part. The last '@' ends it: a password
// may hold a raw '@' or '/', and masking too much is harmless.
void maskUserInfo(std::string &a)
{
    const std::size_t start = a.find("://");
    const std::size_t at = a.rfind('@');
    if (start == std::string::npos || at == std::string::npos || at < start)
        return;
    const std::size_t colon = a.find(':', start + 3);
    if (colon < at)
        a.replace(colon + 1, at - colon - 1, kMask);
}

// password=... among the query parameters.
void maskQueryPassword(std::string &a)
{
    const std::size_t query = a.find('?');
    if (query == std::string::npos)
        return;
    std::size_t pos = query + 1;
    while (pos < a.size()) {
        std::size_t end = a.find('&', pos);
        if (end == std::string::npos)
            end = a.size();
        const std::string_view param(a.data() + pos, end - pos);
        const std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && equalsIgnoreCase(trim(param.substr(0, eq)), "password")) {
            a.replace(pos + eq + 1, end - pos - eq - 1, kMask);
            // The replacement changes the string's length, so end is moved to just past the mask;
            // otherwise the next parameter's start would be computed from the old length.
            end = pos + eq + 1 + std::string_view(kMask).size();
        }
        pos = end + 1;
    }
}

} // namespace

std::optional<MetadataLocation> MetadataLocation::parse(const std::string &text, std::string &error)
{
    // A bare "sqlite:" with no path is refused and falls through to the error.
    if (startsWith(text, kSqlitePrefix) && text.size() > kSqlitePrefix.size())
        return MetadataLocation {Kind::Sqlite, text.substr(kSqlitePrefix.size())};
    if (startsWith(text, "postgresql://") || startsWith(text, "postgres://"))
        return MetadataLocation {Kind::Postgres, text};
    error = "must be sqlite:FILE or postgresql://USER@HOST:PORT/DATABASE";
    return std::nullopt;
}

MetadataLocation MetadataLocation::inDataFolder(const std::string &dataDir)
{
    return MetadataLocation {Kind::Sqlite, dataDir + "/videos.sqlite"};
}

MetadataLocation MetadataLocation::fromSetting(const std::string &setting, const std::string &dataDir)
{
    if (setting.empty())
        return inDataFolder(dataDir);
    std::string error;
    const auto where = parse(setting, error);
    if (!where)
        throw std::invalid_argument("--metadata " + error);
    return *where;
}

std::string maskPassword(const std::string &address)
{
    std::string a = address;
    maskUserInfo(a);
    maskQueryPassword(a);
    return a;
}

std::unique_ptr<MetadataStore> openMetadataStore(const MetadataLocation &where)
{
    if (where.kind == MetadataLocation::Kind::Postgres)
        return std::make_unique<PostgresMetadataStore>(where.target);
    return std::make_unique<SqliteMetadataStore>(where.target);
}

} // namespace server
