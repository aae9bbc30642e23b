/*
 * Parses and runs operator commands on the key and video stores. parseAdminCommand matches the
 * first two words against the kVerbs table. sortWords then splits the rest into one positional
 * argument, a --key filter and pass-through settings, and checkArgument validates the argument.
 * Any usage error resets kind to None and records a message. runAdminCommand opens the metadata
 * store named by the config, and refuses when root would touch a database owned by another user.
 * It then dispatches on kind, prints results to stdout and messages to stderr, and turns
 * exceptions into exit status 1.
 */
#include "AdminCommand.h"

#include "ExpirySweep.h"
#include "FolderStorage.h"
#include "MetadataLocation.h"
#include "UploadKeys.h"
#include "VideoId.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {

using Kind = AdminCommand::Kind;

// One row of kVerbs holds the command's first and second word, the kind they select, and whether a
// name or ID must follow.
struct Verb {
    const char *group;
    const char *name;
    Kind kind;
    bool takesArgument;
};

constexpr Verb kVerbs[] = {
    {"keys", "add", Kind::KeysAdd, true},           {"keys", "list", Kind::KeysList, false},
    {"keys", "revoke", Kind::KeysRevoke, true},     {"videos", "list", Kind::VideosList, false},
    {"videos", "delete", Kind::VideosDelete, true},
};

// A usage error always comes with kind None, so only a non-empty error tells a bad command apart
// from running the service.
void fail(AdminCommand &c, std::string why)
{
    c.kind = Kind::None;
    c.error = std::move(why);
}

// Sorts the words after the verb into the argument, --key and settings.
void sortWords(AdminCommand &c, const std::vector<std::string> &args)
{
    std::vector<std::string> positional;
    // Index 2 skips the group and the verb.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string &a = args[i];
        // rfind with position 0 is a starts-with test, so every word not starting with "--" is
        // positional.
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        const bool inlineValue = a.find('=') != std::string::npos;
        // Example: "--key alice" takes "alice" from the next word, "--key=alice" takes it after
        // '=', and a trailing "--key" gets an empty value.
        const std::string value = inlineValue ? a.substr(a.find('=') + 1) : i + 1 < args.size() ? args[i + 1] : "";
        // --key is a filter only for videos list. For any other command it is passed on as a
        // setting like any other option.
        const bool isKey = c.kind == Kind::VideosList && (a == "--key" || a.rfind("--key=", 0) == 0);
        if (isKey)
            c.keyFilter = value;
        else
            c.settings.push_back(a);
        // Every option written without '=' is taken to have its value in the next word. That word
        // is consumed, and for settings it is pushed right after its option so parseServerConfig
        // sees the pair in order.
        if (!inlineValue && i + 1 < args.size()) {
            if (!isKey)
                c.settings.push_back(args[i + 1]);
            ++i;
        }
    }
    // Only the first positional word becomes the argument, and a second one is a usage error.
    if (!positional.empty())
        c.argument = positional.front();
    if (positional.size() > 1)
        fail(c, "unexpected argument \"" + positional[1] + "\"");
}

void checkArgument(AdminCommand &c, bool takesArgument)
{
    // Only videos delete takes an ID; the other verbs that take an argument take a key name.
    const bool id = c.kind == Kind::VideosDelete;
    // The checks run in order and stop at the first failure, so a missing argument is reported
    // before a malformed one.
    if (takesArgument && c.argument.empty())
        fail(c, id ? "videos delete needs the video's ID" : "this command needs the key's name");
    else if (!takesArgument && !c.argument.empty())
        fail(c, "unexpected argument \"" + c.argument + "\"");
    else if (id && !isValidId(c.argument))
        fail(c, "\"" + c.argument + "\" is not a video ID (22 characters of A-Z a-z 0-9 _ -)");
    else if (!id && takesArgument && !isValidKeyName(c.argument))
        fail(c, "\"" + c.argument + "\" is not a key name: use 1 to 64 of A-Z a-z 0-9 . _ -");
    else if (c.keyFilter && !isValidKeyName(*c.keyFilter))
        fail(c, "--key needs a key name: 1 to 64 of A-Z a-z 0-9 . _ -");
}

std::string utcTime(std::int64_t unixSeconds)
{
    // If gmtime_r fails, the empty buffer is returned. Example: 0 gives "1970-01-01T00:00:00Z".
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm {};
    char text[32] = "";
    if (gmtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

int say(const std::string &text, int status)
{
    // Messages go to stderr so that stdout carries only results, such as a new key.
    std::fprintf(stderr, "vidlark-server: %s\n", text.c_str());
    return status;
}

int addKey(MetadataStore &store, const std::string &name)
{
    // The plain key exists only here; the store gets its tokenHash and the creation time.
    const std::string key = newUploadKey();
    const UploadKeyRecord record {name, tokenHash(key), std::int64_t(std::time(nullptr)), 0};
    if (!store.addKey(record))
        return say("a key named \"" + name + "\" exists already (the names of revoked keys stay taken)", 1);
    // The key is printed alone on stdout so it can be captured apart from the message on stderr.
    std::fprintf(stdout, "%s\n", key.c_str());
    return say("key \"" + name + "\" added; it is shown only this once: give it to the desktop program now", 0);
}

int listKeys(MetadataStore &store)
{
    const std::vector<UploadKeyRecord> keys = store.keys();
    // The width starts at 4, the length of the "NAME" heading, so short names still line up under
    // it.
    int width = 4;
    for (const UploadKeyRecord &k : keys)
        width = std::max(width, int(k.name.size()));
    std::fprintf(stdout, "%-*s  %-20s  %s\n", width, "NAME", "CREATED", "STATE");
    for (const UploadKeyRecord &k : keys) {
        const std::string state = k.revoked() ? "revoked " + utcTime(k.revokedUnix) : "valid";
        std::fprintf(stdout, "%-*s  %-20s  %s\n", width, k.name.c_str(), utcTime(k.createdUnix).c_str(), state.c_str());
    }
    return 0;
}

int revokeKey(MetadataStore &store, const std::string &name)
{
    // A false result means either already revoked or unknown, and the scan of keys tells the two
    // apart.
    if (store.revokeKey(name, std::int64_t(std::time(nullptr))))
        return say("key \"" + name + "\" revoked: uploads with it are refused from now on", 0);
    for (const UploadKeyRecord &k : store.keys()) {
        if (k.name == name)
            return say("key \"" + name + "\" was revoked already, at " + utcTime(k.revokedUnix), 0);
    }
    return say("there is no key named \"" + name + "\"", 1);
}

int listVideos(MetadataStore &store, const std::optional<std::string> &keyName)
{
    // The 22-wide ID column matches the length of a valid video ID.
    std::fprintf(stdout, "%-22s  %-20s  %12s  %s\n", "ID", "CREATED", "BYTES", "KEY");
    for (const VideoRecord &v : store.videos(keyName))
        std::fprintf(stdout, "%-22s  %-20s  %12llu  %s\n", v.id.c_str(), utcTime(v.createdUnix).c_str(),
                     static_cast<unsigned long long>(v.bytes), v.keyName.empty() ? "-" : v.keyName.c_str());
    return 0;
}

// A SQLite file written by root would leave the service (another user)
// unable to open it, or open it and not its journal.
std::string ownerProblem(const MetadataLocation &where)
{
    struct stat st {};
    // The check applies only when the effective user is root, the store is SQLite, the file exists
    // and it belongs to someone other than root.
    if (::geteuid() != 0 || where.kind != MetadataLocation::Kind::Sqlite || ::stat(where.target.c_str(), &st) != 0
        || st.st_uid == 0)
        return {};
    return "the database " + where.target + " belongs to user " + std::to_string(st.st_uid)
        + ": run this command as that user (see vidlark-server(1) for the packaged service)";
}

int run(const AdminCommand &c, const ServerConfig &config, const EnvironmentReader &env)
{
    // The ownership check comes before anything opens or creates the store.
    const MetadataLocation where = MetadataLocation::fromSetting(config.metadata, config.dataDir);
    if (const std::string problem = ownerProblem(where); !problem.empty())
        return say(problem, 1);
    // With no metadata setting, the store is located from dataDir, whose folder is made first.
    if (config.metadata.empty())
        makePrivateFolder(config.dataDir);
    const std::unique_ptr<MetadataStore> store = openMetadataStore(where);
    switch (c.kind) {
    case Kind::KeysAdd:
        return addKey(*store, c.argument);
    case Kind::KeysList:
        return listKeys(*store);
    case Kind::KeysRevoke:
        return revokeKey(*store, c.argument);
    case Kind::VideosList:
        return listVideos(*store, c.keyFilter);
    case Kind::VideosDelete: {
        // Only delete opens the video storage, because it removes the stored file as well as its
        // record.
        const std::unique_ptr<VideoStorage> storage = openStorage(config, env);
        if (!removeVideo(*store, *storage, c.argument))
            return say("there is no video \"" + c.argument + "\"", 1);
        return say("video " + c.argument + " deleted", 0);
    }
    // None is never run here and falls through to status 1.
    case Kind::None:
        break;
    }
    return 1;
}

} // namespace

AdminCommand parseAdminCommand(const std::vector<std::string> &args)
{
    AdminCommand c;
    // Neither "keys" nor "videos" gives kind None with no error, which means run the service.
    if (args.empty() || (args[0] != "keys" && args[0] != "videos"))
        return c;
    // A missing verb becomes empty, matches no row, and gets the group's usage message.
    const std::string verb = args.size() > 1 ? args[1] : "";
    const auto found = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                    [&](const Verb &v) { return args[0] == v.group && verb == v.name; });
    if (found == std::end(kVerbs)) {
        fail(c,
             args[0] == "keys" ? "keys needs add NAME, list or revoke NAME"
                               : "videos needs list [--key NAME] or delete ID");
        return c;
    }
    c.kind = found->kind;
    sortWords(c, args);
    // Argument checks run only when sortWords found no usage error.
    if (c.error.empty())
        checkArgument(c, found->takesArgument);
    return c;
}

int runAdminCommand(const AdminCommand &command, const ServerConfig &config, const EnvironmentReader &env)
{
    // Exceptions from opening or querying the stores become a message and exit status 1.
    try {
        return run(command, config, env);
    } catch (const std::exception &e) {
        return say(e.what(), 1);
    }
}

} // namespace server
