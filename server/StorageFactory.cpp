#include "StorageFactory.h"

#include "FolderStorage.h"
#include "S3Storage.h"

#include <stdexcept>

namespace server {

// Chooses the store from --storage in this order. Empty means the data folder, and anything that
// is not an S3 address is a folder path. An S3 address must parse and must find both keys set and
// non-empty in the environment; otherwise it throws.
std::unique_ptr<VideoStorage> openStorage(const ServerConfig &config, const EnvironmentReader &env)
{
    if (config.storage.empty())
        return std::make_unique<FolderStorage>(config.dataDir);
    if (!isS3Address(config.storage))
        return std::make_unique<FolderStorage>(config.storage);
    std::string error;
    const auto location = parseS3Location(config.storage, error);
    if (!location)
        throw std::runtime_error("--storage " + error);
    const auto access = env("AWS_ACCESS_KEY_ID");
    const auto secret = env("AWS_SECRET_ACCESS_KEY");
    if (!access || access->empty() || !secret || secret->empty())
        throw std::runtime_error("an s3:// store needs AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY in the environment");
    // Uploads wait for their check in the data folder, beside the list.
    return std::make_unique<S3Storage>(S3Client(*location, {*access, *secret}), config.dataDir);
}

} // namespace server
