/*
 * Keeps the pauses as ordered, non-overlapping clock spans, the last possibly open, and maps times
 * between the clock and the file, where paused time is cut out. pause and resume must alternate; a
 * call out of turn returns false. keep cuts a run of sound samples into the pieces recorded
 * outside pauses, each with its file time.
 */
#include "PauseClock.h"

#include <algorithm>

namespace media {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

// The sample of a run at `rate` that is due at `ns` into it (the first one
// not before it).
int64_t sampleAt(int64_t ns, int rate) { return (ns * rate + kNsPerSecond - 1) / kNsPerSecond; }

} // namespace

bool PauseClock::pause(int64_t atNs)
{
    if (isPaused())
        return false;
    // Starting no earlier than the last pause's end keeps the spans ordered and apart.
    const int64_t from = m_spans.empty() ? atNs : std::max(atNs, m_spans.back().to);
    m_spans.push_back({from, kOpen});
    return true;
}

bool PauseClock::resume(int64_t atNs)
{
    if (!isPaused())
        return false;
    Span &open = m_spans.back();
    open.to = std::max(atNs, open.from);
    // A pause of no length leaves nothing to map.
    if (open.to == open.from)
        m_spans.pop_back();
    return true;
}

int64_t PauseClock::pausedNs() const
{
    int64_t total = 0;
    for (const Span &s : m_spans) {
        if (s.to != kOpen)
            total += s.to - s.from;
    }
    return total;
}

int64_t PauseClock::lastCutFileNs() const
{
    const int ended = endedPauses();
    return ended > 0 ? toFile(m_spans[size_t(ended) - 1].to) : 0;
}

int64_t PauseClock::toFile(int64_t clockNs) const
{
    int64_t before = 0;
    for (const Span &s : m_spans) {
        if (clockNs < s.from)
            break;
        // Inside a pause every clock time maps to where the pause began: with one pause from 10 to
        // 15, clock 12 gives 10 and clock 20 gives 15.
        if (clockNs < s.to)
            return s.from - before;
        before += s.to - s.from;
    }
    return clockNs - before;
}

int64_t PauseClock::toClock(int64_t fileNs) const
{
    int64_t before = 0;
    for (const Span &s : m_spans) {
        if (fileNs + before < s.from)
            break;
        // A file time reaching into the open pause has no clock time yet.
        if (s.to == kOpen)
            return kOpen;
        before += s.to - s.from;
    }
    return fileNs + before;
}

std::vector<PauseClock::Piece> PauseClock::keep(int64_t startNs, int64_t samples, int rate) const
{
    std::vector<Piece> pieces;
    if (samples <= 0 || rate <= 0)
        return pieces;
    int64_t at = 0; // the first sample not yet looked at
    for (const Span &s : m_spans) {
        if (at >= samples)
            break;
        // Clamping to `at` keeps pieces from overlapping or running past the run's end.
        const int64_t from = std::clamp<int64_t>(sampleAt(s.from - startNs, rate), at, samples);
        const int64_t to = s.to == kOpen ? samples : std::clamp<int64_t>(sampleAt(s.to - startNs, rate), at, samples);
        if (from > at)
            pieces.push_back({at, from - at, 0});
        at = std::max(at, to);
    }
    if (at < samples)
        pieces.push_back({at, samples - at, 0});
    for (Piece &p : pieces)
        p.fileNs = toFile(startNs + p.offset * kNsPerSecond / rate);
    return pieces;
}

} // namespace media
