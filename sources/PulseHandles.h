#pragma once

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <memory>

// Owners of libpulse's handles, for the threaded main loop (the settings
// window's meters and listings) and for the plain one a recording's thread
// runs itself. Each one first takes its callbacks away, so that nothing
// calls into an owner that is going; with the threaded loop, the context and
// streams must be released either under the loop's lock or once the loop
// has stopped. Declare them in the order of their lifetimes (loop, context,
// stream), so the stream goes first.
struct PulseThreadedLoopDeleter {
    void operator()(pa_threaded_mainloop *loop) const
    {
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
};

struct PulseLoopDeleter {
    void operator()(pa_mainloop *loop) const { pa_mainloop_free(loop); }
};

struct PulseContextDeleter {
    void operator()(pa_context *context) const
    {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

struct PulseStreamDeleter {
    void operator()(pa_stream *stream) const
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

// An operation is only ever let go: its answer comes through its callback
// whether or not anybody still holds it.
struct PulseOperationDeleter {
    void operator()(pa_operation *operation) const { pa_operation_unref(operation); }
};

using PulseThreadedLoop = std::unique_ptr<pa_threaded_mainloop, PulseThreadedLoopDeleter>;
using PulseLoop = std::unique_ptr<pa_mainloop, PulseLoopDeleter>;
using PulseContext = std::unique_ptr<pa_context, PulseContextDeleter>;
using PulseStream = std::unique_ptr<pa_stream, PulseStreamDeleter>;
using PulseOperation = std::unique_ptr<pa_operation, PulseOperationDeleter>;
