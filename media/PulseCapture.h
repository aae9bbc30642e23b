#pragma once

#include "AbstractGrabber.h"
#include "AudioFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

struct pa_simple;

namespace media {

// A PulseAudio record stream (PipeWire's Pulse server works the same way),
// read in small blocks by one thread. Device index 0 is the server's default
// source; other indexes are refused, because the simple API names sources,
// not numbers, and the program only ever asks for the default.
class PulseCapture
{
public:
    struct Failure {
        AbstractGrabber::Error code = AbstractGrabber::NoError;
        QString text;
    };

    ~PulseCapture();
    PulseCapture(const PulseCapture &) = delete;
    PulseCapture &operator=(const PulseCapture &) = delete;

    // `server` empty: the default server (PULSE_SERVER, then the session's).
    static std::unique_ptr<PulseCapture> open(const QByteArray &server, int deviceIndex,
                                              const AudioFormat &format, Failure *failure);

    // Bytes in one block: about 20 ms, so a read returns promptly and stop
    // is never held up for long.
    int blockBytes() const { return m_blockBytes; }
    // Reads exactly one block; `latencyNs` is how long ago the block's last
    // sample was captured, as far as the server knows.
    bool read(uint8_t *block, int64_t *latencyNs, Failure *failure);

private:
    PulseCapture() = default;

    struct SimpleDeleter {
        void operator()(pa_simple *s) const;
    };
    std::unique_ptr<pa_simple, SimpleDeleter> m_stream;
    int m_blockBytes = 0;
};

} // namespace media
