#pragma once

#include "AsioIncludes.h"
#include "Reply.h"
#include "RequestTarget.h"
#include "ServiceContext.h"

// Which handler answers each route, and on which threads it runs. The
// network threads serve every connection on their loop, so nothing that
// may wait (the database, the video store, a lock) may run there: a
// handler that runs there is given no way to reach either store.
namespace server {

enum class Runs {
    NetworkThread, // answered from the head and settings alone
    Pool, // the database or the video store: the blocking pool
    StoreReads, // opening a stored file for download: the store-read threads
    Streaming, // the session reads the body; each blocking step goes to a pool
};

const char *runsName(Runs runs);

// All a network-thread handler sees: no store, nothing that blocks.
struct StaticRequest {
    const RequestTarget &target;
    const ServerConfig &config;
    const ServerMetrics &metrics;
};

// What a handler on a blocking pool sees.
struct BlockingRequest {
    ServiceContext &ctx;
    const RequestTarget &target;
    const http::request_header<> &head;
    const std::string &client; // the group per-client limits count under
};

using StaticHandler = Reply (*)(const StaticRequest &);
using BlockingHandler = Reply (*)(const BlockingRequest &);

// One row of the table. Made only through the named constructors, which
// tie the handler's kind to where it runs: a handler given the service
// (and so the stores) can only be placed on a pool.
class RouteEntry
{
public:
    static constexpr RouteEntry onNetworkThread(Route route, StaticHandler handler)
    {
        return RouteEntry(route, Runs::NetworkThread, handler, nullptr);
    }
    static constexpr RouteEntry onPool(Route route, BlockingHandler handler)
    {
        return RouteEntry(route, Runs::Pool, nullptr, handler);
    }
    static constexpr RouteEntry onStoreReads(Route route, BlockingHandler handler)
    {
        return RouteEntry(route, Runs::StoreReads, nullptr, handler);
    }
    static constexpr RouteEntry streamed(Route route) { return RouteEntry(route, Runs::Streaming, nullptr, nullptr); }

    Route route() const { return m_route; }
    Runs runs() const { return m_runs; }
    // Only for NetworkThread, resp. Pool and StoreReads.
    Reply answer(const StaticRequest &r) const { return m_static(r); }
    Reply answer(const BlockingRequest &r) const { return m_blocking(r); }
    // Upload routes judge the request's Content-Encoding themselves; the
    // others are refused with it before their handler runs.
    bool judgesEncoding() const { return m_route == Route::Upload || m_route == Route::UploadQuestion; }
    // Resumable upload routes, which exist only with a store that keeps
    // their bytes.
    bool resumable() const
    {
        return m_route == Route::ResumableOffer || m_route == Route::ResumableCreate || m_route == Route::ResumableState
            || m_route == Route::ResumablePatch;
    }

private:
    constexpr RouteEntry(Route route, Runs runs, StaticHandler s, BlockingHandler b)
        : m_route(route)
        , m_runs(runs)
        , m_static(s)
        , m_blocking(b)
    {
    }
    Route m_route;
    Runs m_runs;
    StaticHandler m_static;
    BlockingHandler m_blocking;
};

// The entry of every route but NotFound (answered 404 by the session).
const RouteEntry &routeEntry(Route route);

} // namespace server
