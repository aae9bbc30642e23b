#pragma once

// Owning handles for the PipeWire objects a screen stream uses. Each frees its
// object exactly once. The thread loop is stopped before anything it drives
// is destroyed (see PipeWireStream::Connection for the order).

#include <pipewire/pipewire.h>

#include <memory>

namespace media {

struct PwThreadLoopDeleter {
    void operator()(pw_thread_loop *l) const { pw_thread_loop_destroy(l); }
};
struct PwContextDeleter {
    void operator()(pw_context *c) const { pw_context_destroy(c); }
};
struct PwCoreDeleter {
    void operator()(pw_core *c) const { pw_core_disconnect(c); }
};
struct PwStreamDeleter {
    void operator()(pw_stream *s) const { pw_stream_destroy(s); }
};

using PwThreadLoopPtr = std::unique_ptr<pw_thread_loop, PwThreadLoopDeleter>;
using PwContextPtr = std::unique_ptr<pw_context, PwContextDeleter>;
using PwCorePtr = std::unique_ptr<pw_core, PwCoreDeleter>;
using PwStreamPtr = std::unique_ptr<pw_stream, PwStreamDeleter>;

// Holds the thread loop's lock for a scope.
class PwLoopLock
{
public:
    explicit PwLoopLock(pw_thread_loop *loop)
        : m_loop(loop)
    {
        pw_thread_loop_lock(m_loop);
    }
    ~PwLoopLock() { pw_thread_loop_unlock(m_loop); }
    PwLoopLock(const PwLoopLock &) = delete;
    PwLoopLock &operator=(const PwLoopLock &) = delete;

private:
    pw_thread_loop *m_loop;
};

} // namespace media
