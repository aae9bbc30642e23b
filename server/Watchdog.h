#pragma once

#include "AsioIncludes.h"

#include <chrono>
#include <memory>

namespace server {

// Cuts a connection whose deadline passed. The deadline moves with every
// read or write, but the timer is only re-armed when it fires early, so a
// fast transfer costs no timer calls per read. Shared with its handler, so
// a late handler never touches a finished session.
struct Watchdog : std::enable_shared_from_this<Watchdog> {
    explicit Watchdog(beast::tcp_stream &s)
        : stream(&s)
        , timer(s.get_executor())
    {
    }

    void watch(std::chrono::steady_clock::time_point until)
    {
        deadline = until;
        active = true;
        if (!pending)
            arm();
    }
    void stop() { active = false; }

    beast::tcp_stream *stream;
    net::steady_timer timer;
    std::chrono::steady_clock::time_point deadline {};
    bool active = false;
    bool pending = false;
    bool fired = false;

private:
    void arm()
    {
        pending = true;
        timer.expires_at(deadline);
        timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            self->pending = false;
            if (ec || !self->active)
                return;
            if (std::chrono::steady_clock::now() < self->deadline) {
                self->arm();
                return;
            }
            self->fired = true;
            self->stream->cancel();
        });
    }
};

} // namespace server
