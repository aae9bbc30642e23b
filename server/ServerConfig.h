#pragma once

#include "MediaLimits.h"
#include "UploadAccess.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerConfig {
    // The desktop program's default service address.
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8470; // 0: any free port (tests)
    std::string dataDir; // default: the user's data folder
    // Where videos and posters go: the data folder (empty), another folder,
    // or a bucket, "s3://BUCKET?endpoint=URL&region=R[&part-mb=N]".
    std::string storage;
    std::string metadata; // sqlite:FILE or postgresql://...; default: SQLite in dataDir
    std::string publicUrl; // default: http(s)://listen address
    std::uint64_t maxUploadMb = 2048;
    int expireDays = 0; // 0: videos are kept
    std::string tlsCert;
    std::string tlsKey;

    // Limits against slow, large or greedy clients.
    std::uint64_t maxHeadBytes = 8 * 1024;
    int headTimeoutS = 10; // whole request head
    int idleTimeoutS = 15; // nothing received or sent
    int bodyGraceS = 10; // before the body's rate is judged
    std::uint64_t minBodyRateKib = 16; // KiB per second, over any window of the body
    int bodyRateWindowS = 10; // the window the body's rate is judged over
    int maxUploadsPerClient = 4; // at once, per client address
    // Caps for the whole service: uploads in progress (each holds a file and
    // a place for its check) and open connections (each a descriptor);
    // connections also per peer, trusted proxies exempt.
    int maxUploads = 64;
    int maxConnections = 10000;
    int maxConnectionsPerClient = 1000;
    std::uint64_t minFreeMb = 1024; // left in the data folder after an upload
    int shutdownGraceS = 5; // running requests may finish after SIGTERM
    int threads = 0; // 0: one per core
    // Proxies in front ("CIDR,..."): only from these peers is X-Forwarded-For
    // believed for per-client limits. Empty: the peer is the client.
    std::string trustedProxies;
    // Who may upload; unset: open only when the service is reachable from
    // this machine alone (defaultUploadAccess).
    std::optional<UploadAccess> uploads;
    // What one key may store in any 24 hours, in MiB; 0: no limit.
    std::uint64_t keyQuotaMbPerDay = 0;
    // Peers besides loopback that may read /metrics ("CIDR,...").
    std::string metricsFrom;

    // Media checks: what an upload may declare and what checking it may
    // cost, how many run at once and how many may wait (past that: 503).
    MediaLimits media;
    // Checks at once. Most end in milliseconds; a file that takes a check's
    // whole time limit holds one place, so two such still leave room for
    // ordinary uploads. At most 4 x 512 MiB of worker memory.
    int mediaWorkers = 4;
    int mediaQueue = 8; // checks waiting beyond those
    std::string mediaWorker; // the worker program; default: beside vidlark-server

    std::uint64_t maxUploadBytes() const { return maxUploadMb * 1024 * 1024; }
    std::uint64_t keyQuotaBytesPerDay() const { return keyQuotaMbPerDay * 1024 * 1024; }
    UploadAccess uploadAccess() const { return uploads.value_or(defaultUploadAccess(listenHost, publicUrl)); }
    // The address links are built on, without a trailing slash.
    std::string effectivePublicUrl(std::uint16_t boundPort) const;
};

struct ConfigOutcome {
    std::optional<ServerConfig> config;
    std::string error; // set when config is empty and help is false
    bool help = false;
};

// Reads the file given to --config, if any; nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string &path)>;

// `--name value` or `--name=value` on the command line; the same names as
// `name = value` lines in the --config file (# starts a comment). Flags win
// over the file. `home` and `xdgDataHome` give the default data folder.
ConfigOutcome parseServerConfig(const std::vector<std::string> &args, const FileReader &readFile,
                                const std::string &home, const std::string &xdgDataHome);

std::string usageText();

} // namespace server
