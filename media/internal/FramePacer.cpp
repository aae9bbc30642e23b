/*
 * Turns grab times into frame slots at a constant rate.
 */
#include "FramePacer.h"

namespace media {

FramePacer::FramePacer(int64_t intervalNs)
    : m_intervalNs(intervalNs > 0 ? intervalNs : 1)
{
}

FramePacer::Slot FramePacer::take(int64_t grabNs)
{
    Slot s;
    if (grabNs < nextDeadlineNs()) {
        s.early = true;
        return s;
    }
    // With a 40 ms interval and m_next at 0, a grab at 130 ms gives index 3 and 3 missed.
    s.index = grabNs / m_intervalNs;
    s.missed = s.index - m_next;
    m_next = s.index + 1;
    return s;
}

} // namespace media
