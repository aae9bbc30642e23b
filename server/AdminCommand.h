#pragma once

#include "ServerConfig.h"
#include "StorageFactory.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

// An operator's command on the shared stores instead of running the
// service: `keys add NAME`, `keys list`, `keys revoke NAME`,
// `videos list [--key NAME]`, `videos delete ID`, each with the service's
// own store settings (--data, --metadata, --storage, --config).
struct AdminCommand {
    enum class Kind { None, KeysAdd, KeysList, KeysRevoke, VideosList, VideosDelete };
    Kind kind = Kind::None; // None: run the service
    std::string argument; // the key's name or the video's ID
    std::optional<std::string> keyFilter;
    std::vector<std::string> settings; // for parseServerConfig
    std::string error; // a usage error (kind None then)
};

AdminCommand parseAdminCommand(const std::vector<std::string> &args);

// Runs the command: results on standard output, what happened and errors
// on standard error. Returns the exit status: 0 done, 1 refused or failed.
int runAdminCommand(const AdminCommand &command, const ServerConfig &config, const EnvironmentReader &env);

} // namespace server
