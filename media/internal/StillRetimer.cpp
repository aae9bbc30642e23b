#include "StillRetimer.h"

#include <algorithm>
#include <limits>

namespace media {

void StillRetimer::sent(int64_t tick, bool repeat) { m_pictures.push_back({tick, repeat, false, false, 0}); }

void StillRetimer::place(size_t at)
{
    Picture &p = m_pictures[at];
    p.placed = true;
    if (!p.repeat) {
        p.placedAt = p.tick;
        return;
    }
    // Up to the next changed picture if it was already sent, otherwise up to
    // the newest one: a change may follow it at the very next tick. The
    // pictures sent between them had a tick each, so this is never earlier
    // than the repeat's own tick, and its successors placed later see at
    // least as far.
    size_t last = at;
    while (last + 1 < m_pictures.size()) {
        ++last;
        if (!m_pictures[last].repeat)
            break;
    }
    p.placedAt = m_pictures[last].tick - int64_t(last - at);
}

int64_t StillRetimer::map(int64_t tick)
{
    // In order, so that the places increase with the ticks.
    const Picture *before = nullptr;
    for (size_t i = 0; i < m_pictures.size() && m_pictures[i].tick <= tick; ++i) {
        if (!m_pictures[i].placed)
            place(i);
        before = &m_pictures[i];
    }
    return before ? before->placedAt + (tick - before->tick) : tick;
}

StillRetimer::Picture *StillRetimer::find(int64_t tick)
{
    for (Picture &p : m_pictures) {
        if (p.tick == tick)
            return &p;
    }
    return nullptr;
}

int64_t StillRetimer::earliestHeld() const
{
    // Places increase with the ticks, and the pictures not yet placed come
    // after every placed one.
    int64_t lastPlaced = std::numeric_limits<int64_t>::min();
    for (const Picture &p : m_pictures) {
        if (!p.placed)
            return std::max(p.tick, lastPlaced + 1);
        lastPlaced = p.placedAt;
        if (!p.out)
            return p.placedAt;
    }
    return std::numeric_limits<int64_t>::max();
}

StillRetimer::Times StillRetimer::handedOut(int64_t ptsTick, int64_t dtsTick)
{
    Times t {map(ptsTick), map(dtsTick)};
    Picture *picture = find(ptsTick);
    if (picture)
        picture->out = true;
    if (picture && picture->repeat) {
        // Decoded before every picture shown after it, the only condition
        // on its decoding time besides the order.
        const int64_t held = earliestHeld();
        const int64_t latest = t.pts - m_decodeDelay;
        t.dts = std::max(t.dts, held == std::numeric_limits<int64_t>::max() ? latest : std::min(latest, held - 1));
    }
    if (m_anyOut)
        t.dts = std::max(t.dts, m_lastDts + 1);
    else
        m_decodeDelay = std::max<int64_t>(0, t.pts - t.dts);
    m_anyOut = true;
    m_lastDts = t.dts;
    forgetBefore(dtsTick);
    return t;
}

void StillRetimer::forgetBefore(int64_t tick)
{
    // The decoding times the encoder hands out increase, and each is an
    // earlier picture's time: the newest picture before `tick` stays, a
    // later decoding time may still be its own.
    while (m_pictures.size() > 1 && m_pictures[1].tick <= tick && m_pictures[0].placed && m_pictures[0].out)
        m_pictures.pop_front();
}

} // namespace media
