#pragma once

#include "EngineError.h"

#include <cstdint>
#include <vector>

namespace media {

// A source of sound the engine reads from on a thread of its own: the
// server's pieces as they come, each stamped with how old it is, so the
// engine can place it on the recording's clock.
// read() runs on one thread at a time; interrupt() is thread-safe.
class SoundSource
{
public:
    virtual ~SoundSource() = default;

    enum class ReadResult { Data, Interrupted, Failed };
    // Waits for the next piece of sound and puts it into `samples`
    // (interleaved, in the format the source was opened with). `ageNs` is
    // how long ago its first sample was captured, or, for a monitor, was
    // heard; it is negative when that moment is still to come.
    virtual ReadResult read(std::vector<uint8_t> *samples, int64_t *ageNs, EngineError *failure) = 0;
    // Makes the current or next read() return Interrupted at once, so a
    // source that delivers late or not at all never holds a stop up.
    virtual void interrupt() = 0;
};

} // namespace media
