#pragma once

#include "AudioFormat.h"
#include "SoundSource.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct pa_context;
struct pa_mainloop;
struct pa_stream;

namespace media {

// A PulseAudio record stream (PipeWire's Pulse server works the same way).
// Device index 0 is the server's default source; other indexes are refused,
// because the program only ever asks for the default.
//
// Built on the asynchronous API rather than the simple one, for two reasons:
// the simple API reports a negative latency as zero, and the monitor of a
// sink that renders ahead (most sinks do, by their latency) delivers sound
// before it is heard, which PulseAudio reports as exactly such a negative
// latency; and a read must be interruptible so that stop() never waits for
// the next block of a source that delivers late or not at all.
//
// open() and read() run on one thread at a time; interrupt() is thread-safe.
class PulseCapture : public SoundSource
{
public:
    ~PulseCapture() override;
    PulseCapture(const PulseCapture &) = delete;
    PulseCapture &operator=(const PulseCapture &) = delete;

    // `server` empty: the default server (PULSE_SERVER, then the session's).
    static std::unique_ptr<PulseCapture> open(const QByteArray &server, int deviceIndex, const AudioFormat &format,
                                              EngineError *failure);

    // The server hands sound over in pieces of about 20 ms. Its latency is
    // believed only within what real sources and monitors show beyond the
    // sound waiting in our own buffer.
    ReadResult read(std::vector<uint8_t> *samples, int64_t *ageNs, EngineError *failure) override;
    void interrupt() override;

private:
    PulseCapture() = default;
    bool connectContext(const QByteArray &server, EngineError *failure);
    bool connectStream(const AudioFormat &format, EngineError *failure);
    // Whether the stream records a sink's monitor rather than an input.
    bool recordsMonitor();
    // Runs the main loop until `done` holds or the time is up.
    template <typename Done>
    bool iterateUntil(Done done, int timeoutMs);

    struct MainloopDeleter {
        void operator()(pa_mainloop *m) const;
    };
    struct ContextDeleter {
        void operator()(pa_context *c) const;
    };
    struct StreamDeleter {
        void operator()(pa_stream *s) const;
    };
    // Declared in the order of their lifetimes: the stream goes first.
    std::unique_ptr<pa_mainloop, MainloopDeleter> m_loop;
    std::unique_ptr<pa_context, ContextDeleter> m_context;
    std::unique_ptr<pa_stream, StreamDeleter> m_stream;
    std::atomic<bool> m_interrupted {false};
    bool m_fromMonitor = false;
};

} // namespace media
