#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace media {

// Maps the recording's clock (nanoseconds since its start, steady clock) to
// the time in the file, with the paused spans taken out: what is captured
// inside a pause is left out, and what comes after it moves back by the
// pauses before it, so picture and sound go on without a hole.
// Not thread-safe: the session guards it with its lock.
class PauseClock
{
public:
    static constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();

    // False when already paused (or, for resume(), not paused). A time
    // before the last resume is taken as that resume: spans never overlap.
    bool pause(int64_t atNs);
    bool resume(int64_t atNs);
    bool isPaused() const { return !m_spans.empty() && m_spans.back().to == kOpen; }
    // The length of the pauses that ended, in nanoseconds.
    int64_t pausedNs() const;
    // The pauses so far, ended or not: [from, to), `to` kOpen while paused.
    struct Span {
        int64_t from;
        int64_t to;
    };
    const std::vector<Span> &spans() const { return m_spans; }
    // How many pauses have ended, and the file's time where the last of
    // them cut the track (0 before any).
    int endedPauses() const { return int(m_spans.size()) - (isPaused() ? 1 : 0); }
    int64_t lastCutFileNs() const;

    // The file's time of a clock time; a time inside a pause is the pause's
    // start (nothing of it is in the file).
    int64_t toFile(int64_t clockNs) const;
    // When the file's time `fileNs` comes round on the clock; kOpen while
    // paused at or before it, since it waits for a resume.
    int64_t toClock(int64_t fileNs) const;

    // A captured run of `samples` samples at `rate`, its first one at clock
    // time startNs: the parts of it outside the pauses, each with its place
    // in the file.
    struct Piece {
        int64_t offset; // samples into the run
        int64_t count;
        int64_t fileNs; // the file's time of its first sample
    };
    std::vector<Piece> keep(int64_t startNs, int64_t samples, int rate) const;

private:
    std::vector<Span> m_spans;
};

} // namespace media
