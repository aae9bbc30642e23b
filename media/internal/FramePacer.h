#pragma once

#include <cstdint>

namespace media {

// Deadline bookkeeping for a constant frame rate. Times are nanoseconds since
// the recording's start on a steady clock; frame i is due at i * interval.
// Not thread-safe: owned by the grabbing thread.
class FramePacer
{
public:
    explicit FramePacer(int64_t intervalNs);

    int64_t intervalNs() const { return m_intervalNs; }
    // When the next frame is due.
    int64_t nextDeadlineNs() const { return m_next * m_intervalNs; }

    struct Slot {
        bool early = false; // taken before its deadline: not used
        int64_t index = -1; // the frame this grab stands for
        int64_t missed = 0; // earlier frames whose deadline passed without a grab
    };
    // Accounts for a grab taken at grabNs. A grab after several deadlines
    // stands for the latest one; the frames it jumped over are reported as
    // missed (the encoder repeats the previous picture for them).
    Slot take(int64_t grabNs);

private:
    int64_t m_intervalNs;
    int64_t m_next = 0;
};

} // namespace media
