#pragma once

#include "AsioIncludes.h"
#include "MetadataStore.h"
#include "ServerConfig.h"
#include "ServerMetrics.h"
#include "UploadGate.h"
#include "VideoStorage.h"

#include <atomic>
#include <string>

namespace server {

// What every connection shares: settings, the two stores, counters, and
// the pool that runs blocking work (fsync, media checks, deletions) away
// from the network threads.
struct ServiceContext {
    ServiceContext(const ServerConfig &cfg, std::string url, VideoStorage &st, MetadataStore &md,
                   net::thread_pool &blockingPool)
        : config(cfg)
        , publicUrl(std::move(url))
        , storage(st)
        , metadata(md)
        , gate(cfg.maxUploadsPerClient)
        , pool(blockingPool)
    {
    }

    const ServerConfig config;
    const std::string publicUrl;
    VideoStorage &storage;
    MetadataStore &metadata;
    ServerMetrics metrics;
    UploadGate gate;
    net::thread_pool &pool;
    std::atomic<bool> stopping {false};
    std::atomic<int> activeRequests {0};
};

} // namespace server
