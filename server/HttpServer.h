#pragma once

#include "MetadataStore.h"
#include "ServerConfig.h"
#include "VideoStorage.h"

namespace server {

// The service: listens, serves connections on a few network threads, runs
// blocking work on a small pool, sweeps expired videos, and stops cleanly
// on SIGTERM or SIGINT (no new connections, running requests get
// shutdownGraceS to finish).
class HttpServer
{
public:
    HttpServer(const ServerConfig &config, VideoStorage &storage, MetadataStore &metadata);
    // Returns the process exit code. Throws when it cannot listen.
    int run();

private:
    ServerConfig m_config;
    VideoStorage &m_storage;
    MetadataStore &m_metadata;
};

} // namespace server
