#pragma once

#include "AsioIncludes.h"
#include "ClientAddress.h"
#include "ClientGate.h"
#include "KeyQuota.h"
#include "MediaQueue.h"
#include "MediaWorker.h"
#include "MetadataStore.h"
#include "ResumableLocks.h"
#include "ServerConfig.h"
#include "ServerMetrics.h"
#include "SpaceReservation.h"
#include "VideoStorage.h"

#include <atomic>
#include <string>

namespace server {

// What every connection shares: settings, the two stores, counters, the
// pool that runs blocking work (fsync, storing, deletions) away from the
// network threads, and the bounded queue of media checks.
struct ServiceContext {
    ServiceContext(const ServerConfig &cfg, std::string url, VideoStorage &st, MetadataStore &md,
                   net::thread_pool &blockingPool)
        : config(cfg)
        , publicUrl(std::move(url))
        , storage(st)
        , metadata(md)
        , gate(cfg.maxUploadsPerClient, cfg.maxUploads)
        , connections(cfg.maxConnectionsPerClient, cfg.maxConnections)
        , pool(blockingPool)
        , mediaQueue(cfg.mediaWorkers, cfg.mediaQueue)
        , mediaThreads(std::size_t(cfg.mediaWorkers))
        , trustedProxies(blocksOf(cfg.trustedProxies))
        , metricsFrom(blocksOf(cfg.metricsFrom))
        , uploadAccess(cfg.uploadAccess())
        , keyQuota(cfg.keyQuotaBytesPerDay())
        , mediaWorker(cfg.mediaWorker.empty() ? MediaWorker::besideThisProgram()
                                              : std::filesystem::path(cfg.mediaWorker),
                      cfg.media)
    {
    }

    const ServerConfig config;
    const std::string publicUrl;
    VideoStorage &storage;
    MetadataStore &metadata;
    ServerMetrics metrics;
    ClientGate gate; // uploads in progress
    ClientGate connections; // open connections, by peer
    SpaceReservation space;
    net::thread_pool &pool;
    // Reads from the video store (opening an object, each piece of a
    // download) when it is across the network: they wait on the store's
    // answer, so they run here rather than on the network threads, and
    // apart from the pool above, where uploads are being stored.
    net::thread_pool storeReads {kStoreReadThreads};
    static constexpr int kStoreReadThreads = 8;
    // Media checks wait on their worker process here, never on the pool
    // above, so deletions, expiry and downloads do not queue behind them.
    MediaQueue mediaQueue;
    net::thread_pool mediaThreads;
    // Peers whose X-Forwarded-For is believed (checked when read).
    const std::vector<AddressBlock> trustedProxies;
    // Peers besides loopback that may read /metrics (checked when read).
    const std::vector<AddressBlock> metricsFrom;
    const UploadAccess uploadAccess;
    KeyQuota keyQuota;
    const MediaWorker mediaWorker;
    ResumableLocks resumableLocks;
    // Resumable uploads keep their bytes where the store keeps them.
    bool resumableOffered() const { return storage.partialUploads() != nullptr; }

    // The setting was checked when it was read.
    static std::vector<AddressBlock> blocksOf(const std::string &setting)
    {
        std::string why;
        return parseAddressBlocks(setting, why).value_or(std::vector<AddressBlock>());
    }

    std::atomic<bool> stopping {false};
    std::atomic<int> activeRequests {0};
};

} // namespace server
