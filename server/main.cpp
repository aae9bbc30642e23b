// vidlark-server: the upload service the desktop program talks to.

#include "AdminCommand.h"
#include "FolderStorage.h"
#include "HttpServer.h"
#include "MetadataLocation.h"
#include "ServerConfig.h"
#include "StorageFactory.h"
#include "StoreRepair.h"

extern "C" {
#include <libavutil/log.h>
}

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

std::optional<std::string> optionalEnv(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Every connection costs a descriptor; the soft limit is often 1024.
void raiseDescriptorLimit()
{
    struct rlimit lim {};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const server::AdminCommand admin = server::parseAdminCommand(args);
    const bool isAdmin = admin.kind != server::AdminCommand::Kind::None;
    const server::ConfigOutcome parsed =
        server::parseServerConfig(isAdmin ? admin.settings : args, readFile, env("HOME"), env("XDG_DATA_HOME"));
    if (parsed.help) {
        std::fputs(server::usageText().c_str(), stdout);
        return 0;
    }
    if (!admin.error.empty() || !parsed.config) {
        const std::string &why = admin.error.empty() ? parsed.error : admin.error;
        std::fprintf(stderr, "vidlark-server: %s\n%s", why.c_str(), server::usageText().c_str());
        return 2;
    }
    if (isAdmin)
        return server::runAdminCommand(admin, *parsed.config, optionalEnv);
    // FFmpeg's notes about odd client files would drown the request log;
    // real failures still reach it through our own messages.
    av_log_set_level(AV_LOG_ERROR);
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The service holds store keys and passwords (in its memory and its
    // environment): processes of the same user, its media workers first,
    // may not read them through /proc or attach to it.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    raiseDescriptorLimit();
    try {
        const server::ServerConfig &config = *parsed.config;
        const auto storagePtr = server::openStorage(config, optionalEnv);
        server::VideoStorage &storage = *storagePtr;
        storage.removeLeftovers();
        const auto where = server::MetadataLocation::fromSetting(config.metadata, config.dataDir);
        std::fprintf(stderr, "vidlark-server: metadata in %s\n", server::maskPassword(where.target).c_str());
        const std::unique_ptr<server::MetadataStore> metadata = server::openMetadataStore(where);
        server::removeUnlistedVideos(storage, *metadata, std::int64_t(std::time(nullptr)) - server::kUnlistedGraceS);
        server::HttpServer service(config, storage, *metadata);
        return service.run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vidlark-server: %s\n", e.what());
        return 1;
    }
}
