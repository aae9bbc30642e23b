#include "HttpServer.h"

#include "AsioIncludes.h"
#include "ExpirySweep.h"
#include "HttpSession.h"
#include "ServiceContext.h"

#include <boost/asio/ssl.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

namespace server {

namespace {

// Blocking work (fsync of whole uploads, media checks, deletions) runs on
// this many threads; more would only queue on the same disk.
constexpr int kBlockingThreads = 2;
// How often expired videos are looked for, and how many go per pass (a
// pass holds the database briefly, so a backlog is worked off in steps).
constexpr auto kSweepInterval = std::chrono::minutes(10);
constexpr int kSweepBatch = 200;
// How often a stopping server looks whether running requests are done.
constexpr auto kStopPoll = std::chrono::milliseconds(50);
// Pause after the process ran out of descriptors, before accepting again.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

// One single-threaded io_context per network thread; each connection stays
// on one of them, so its steps never hop between threads and need no lock.
using Loops = std::vector<std::unique_ptr<net::io_context>>;

net::awaitable<void> acceptLoop(ServiceContext &ctx, tcp::acceptor &acceptor, Loops &loops, net::ssl::context *tls)
{
    auto &ioc = static_cast<net::io_context &>(acceptor.get_executor().context());
    for (std::size_t next = 0;; next = (next + 1) % loops.size()) {
        beast::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(*loops[next], net::redirect_error(net::use_awaitable, ec));
        if (ctx.stopping)
            co_return;
        if (ec) {
            if (ec == net::error::operation_aborted)
                co_return;
            std::fprintf(stderr, "accept: %s\n", ec.message().c_str());
            net::steady_timer pause(ioc, kAcceptBackoff);
            co_await pause.async_wait(net::use_awaitable);
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto ex = socket.get_executor();
        net::co_spawn(ex, serveConnection(ctx, std::move(socket), tls), net::detached);
    }
}

SweepOutcome sweepOnce(ServiceContext &ctx)
{
    const std::int64_t now = std::int64_t(std::time(nullptr));
    // Videos are kept for ever without --expire-days; unfinished resumable
    // uploads never are.
    const std::optional<std::int64_t> cutoff =
        ctx.config.expireDays > 0 ? std::optional(now - std::int64_t(ctx.config.expireDays) * 86400) : std::nullopt;
    // Every instance sweeps; the lease lets one at a time do the work.
    return sweepExpired(
        ctx.metadata, ctx.storage, cutoff, now, kSweepBatch, [&ctx] { return ctx.stopping.load(); },
        [&ctx] { ctx.metrics.videoDeleted(); });
}

net::awaitable<void> expirySweep(ServiceContext &ctx)
{
    auto ex = co_await net::this_coro::executor;
    net::steady_timer timer(ex);
    while (!ctx.stopping) {
        try {
            const SweepOutcome n = co_await net::co_spawn(
                ctx.pool, [&ctx]() -> net::awaitable<SweepOutcome> { co_return sweepOnce(ctx); }, net::use_awaitable);
            if (n.removed > 0)
                std::fprintf(stderr, "expiry: removed %zu videos older than %d days\n", n.removed,
                             ctx.config.expireDays);
            if (n.uploadsRemoved > 0)
                std::fprintf(stderr, "expiry: removed %zu resumable uploads created over a day ago\n",
                             n.uploadsRemoved);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "expiry: %s\n", e.what());
        }
        timer.expires_after(kSweepInterval);
        beast::error_code ec;
        co_await timer.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
}

net::awaitable<void> stopWhenIdle(ServiceContext &ctx, Loops &loops)
{
    auto &ioc = *loops.front();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ctx.config.shutdownGraceS);
    net::steady_timer timer(ioc);
    while (ctx.activeRequests > 0 && std::chrono::steady_clock::now() < deadline) {
        timer.expires_after(kStopPoll);
        co_await timer.async_wait(net::use_awaitable);
    }
    if (ctx.activeRequests > 0)
        std::fprintf(stderr, "stopping with %d requests unfinished\n", ctx.activeRequests.load());
    for (auto &loop : loops)
        loop->stop();
}

std::unique_ptr<net::ssl::context> tlsContext(const ServerConfig &c)
{
    if (c.tlsCert.empty())
        return nullptr;
    auto tls = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 | net::ssl::context::no_sslv3
                     | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
    tls->use_certificate_chain_file(c.tlsCert);
    tls->use_private_key_file(c.tlsKey, net::ssl::context::pem);
    return tls;
}

// Throws, naming the address, when it cannot listen there.
void listenOn(tcp::acceptor &acceptor, const ServerConfig &c)
{
    try {
        const auto address = net::ip::make_address(c.listenHost);
        const tcp::endpoint ep(address, c.listenPort);
        acceptor.open(ep.protocol());
        acceptor.set_option(net::socket_base::reuse_address(true));
        if (address.is_v6())
            acceptor.set_option(net::ip::v6_only(true));
        acceptor.bind(ep);
        acceptor.listen(net::socket_base::max_listen_connections);
    } catch (const boost::system::system_error &e) {
        throw std::runtime_error("cannot listen on " + c.listenHost + ":" + std::to_string(c.listenPort) + ": "
                                 + e.code().message());
    }
}

// What the operator's log says at the start. A service whose checks cannot
// run would refuse every upload: the probe throws then, and it does not start.
void announce(const ServiceContext &ctx, std::uint16_t port)
{
    const ServerConfig &c = ctx.config;
    const std::string confinement = ctx.mediaWorker.probe();
    const MediaLimits &media = c.media;
    std::fprintf(stderr,
                 "vidlark-server: media checks: %d at once, %d waiting; at most %dx%d and %lld pixels; "
                 "each within %llu MiB and %d s; %s\n",
                 c.mediaWorkers, c.mediaQueue, media.maxWidth, media.maxHeight, static_cast<long long>(media.maxPixels),
                 static_cast<unsigned long long>(media.memoryMb), media.timeS, confinement.c_str());
    std::fprintf(stderr, "vidlark-server: %s\n",
                 uploadAccessText(ctx.uploadAccess, !c.uploads, c.keyQuotaMbPerDay).c_str());
    std::fprintf(stderr, "vidlark-server: listening on %s:%u, links under %s, data in %s\n", c.listenHost.c_str(),
                 unsigned(port), ctx.publicUrl.c_str(), c.dataDir.c_str());
}

// Runs the first loop on this thread and the others on their own, until
// all have stopped.
void runLoops(Loops &loops)
{
    // The other loops wait for connections even while they have none.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    for (std::size_t i = 1; i < loops.size(); ++i)
        keepRunning.push_back(net::make_work_guard(*loops[i]));
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < loops.size(); ++i)
        workers.emplace_back([&loop = *loops[i]] { loop.run(); });
    loops.front()->run();
    for (std::thread &t : workers)
        t.join();
}

} // namespace

HttpServer::HttpServer(const ServerConfig &config, VideoStorage &storage, MetadataStore &metadata)
    : m_config(config)
    , m_storage(storage)
    , m_metadata(metadata)
{
}

int HttpServer::run()
{
    const int threads =
        m_config.threads > 0 ? m_config.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    net::thread_pool pool(kBlockingThreads);
    std::unique_ptr<net::ssl::context> tls = tlsContext(m_config);
    std::optional<ServiceContext> ctx;
    {
        Loops loops;
        for (int i = 0; i < threads; ++i)
            loops.push_back(std::make_unique<net::io_context>(1));
        net::io_context &ioc = *loops.front();
        tcp::acceptor acceptor(ioc);
        listenOn(acceptor, m_config);
        const std::uint16_t port = acceptor.local_endpoint().port();
        ctx.emplace(m_config, m_config.effectivePublicUrl(port), m_storage, m_metadata, pool);
        announce(*ctx, port);

        net::signal_set signals(ioc, SIGTERM, SIGINT);
        signals.async_wait([&](beast::error_code ec, int) {
            if (ec)
                return;
            std::fprintf(stderr, "vidlark-server: stopping\n");
            ctx->stopping = true;
            beast::error_code ignored;
            acceptor.close(ignored);
            net::co_spawn(ioc, stopWhenIdle(*ctx, loops), net::detached);
        });
        net::co_spawn(ioc, acceptLoop(*ctx, acceptor, loops, tls.get()), net::detached);
        net::co_spawn(ioc, expirySweep(*ctx), net::detached);

        runLoops(loops);
        // Work handed to the pool (a deletion, an upload being stored) ends
        // before the connections waiting for it are dropped.
        pool.join();
        ctx->mediaThreads.join();
        // Leaving the block destroys the acceptor, then the loops (and the
        // connections they still hold, which removes their unfinished
        // uploads), then the shared context they refer to.
    }
    std::fprintf(stderr, "vidlark-server: stopped\n");
    return 0;
}

} // namespace server
