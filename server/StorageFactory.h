#pragma once

#include "ServerConfig.h"
#include "VideoStorage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace server {

// Reads one environment variable; nullopt when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(const char *name)>;

// The store named by --storage: the data folder when empty, another folder,
// or an S3 bucket whose keys come from AWS_ACCESS_KEY_ID and
// AWS_SECRET_ACCESS_KEY. Throws with a readable text (never a key).
std::unique_ptr<VideoStorage> openStorage(const ServerConfig &config, const EnvironmentReader &env);

} // namespace server
