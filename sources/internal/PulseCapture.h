#pragma once

#include "AudioFormat.h"
#include "PulseHandles.h"
#include "SoundSource.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// A PulseAudio record stream (PipeWire's Pulse server works the same way)
// from a source named as the server names it ("@DEFAULT_SOURCE@" and
// "@DEFAULT_MONITOR@" included), or from the server's default source.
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

    // `server` empty: the default server (PULSE_SERVER, then the session's);
    // `device` empty: the server's default source.
    static std::unique_ptr<PulseCapture> open(const QByteArray &server, const QByteArray &device,
                                              const AudioFormat &format, EngineError *failure);

    // The server hands sound over in pieces of about 20 ms. Its latency is
    // believed only within what real sources and monitors show beyond the
    // sound waiting in our own buffer.
    ReadResult read(std::vector<uint8_t> *samples, int64_t *ageNs, EngineError *failure) override;
    void interrupt() override;

private:
    PulseCapture() = default;
    bool connectContext(const QByteArray &server, EngineError *failure);
    bool connectStream(const QByteArray &device, const AudioFormat &format, EngineError *failure);
    // "The default audio input" or the named one, for messages.
    QString inputText() const;
    // Whether the stream records a sink's monitor rather than an input.
    bool recordsMonitor();
    // Runs the main loop until `done` holds or the time is up.
    template <typename Done>
    bool iterateUntil(Done done, int timeoutMs);

    // Declared in the order of their lifetimes: the stream goes first.
    PulseLoop m_loop;
    PulseContext m_context;
    PulseStream m_stream;
    std::atomic<bool> m_interrupted {false};
    bool m_fromMonitor = false;
    QByteArray m_device;
};

} // namespace media
