#pragma once

#include <cstdint>
#include <limits>

namespace media {

// Keeps the audio track on the recording's clock. Each captured chunk carries
// the steady-clock time of its first sample; when the samples written so far
// run behind that time by more than the tolerance (a gap: the server paused,
// the source was suspended) silence fills the hole, and when they run ahead
// (the device clock is faster than ours) the chunk's head is dropped. Small
// jitter within the tolerance is left alone, so the sound is never chopped
// for nothing; an offset that stays on average is moved in one step.
// The first chunk is placed exactly. Not thread-safe: owned by the
// encoding thread.
class AudioTimeline
{
public:
    AudioTimeline(int sampleRate, int64_t toleranceSamples);

    struct Plan {
        int64_t silence = 0; // samples of silence to write before the chunk
        int64_t drop = 0; // samples to drop from the chunk's head
        int64_t keep = 0; // samples of the chunk to write after the drop
    };
    // Plans a chunk of `samples` samples whose first one was captured at
    // startNs (nanoseconds since the recording started), and advances the
    // written position accordingly. Nothing is planned past `limitSamples`:
    // at the end the track stops where the picture stops.
    Plan place(int64_t startNs, int64_t samples, int64_t limitSamples = std::numeric_limits<int64_t>::max());
    // A pause ended: the track was cut at the file's time `fileNs`. The
    // first chunk from there on is placed exactly, as the first of all is.
    // Sound comes in pieces of a few milliseconds, and one that reached us
    // before the pause began, or while it lasted, was kept or left out
    // whole: each pause would move the sound by up to a piece, too little
    // for the tolerance to take back, and ten pauses add up.
    void cutAt(int64_t fileNs);
    // Silence needed to bring the track up to `targetSamples` at the end.
    int64_t padTo(int64_t targetSamples);

    int64_t position() const { return m_position; }
    int64_t samplesAt(int64_t ns) const;

private:
    // Samples to add (positive) or drop (negative) before a chunk whose
    // first sample belongs `behind` samples after the written position.
    int64_t correction(int64_t behind, int64_t samples);

    // Stamps are averaged over about a second: long enough to smooth the
    // jitter of single stamps, short enough to follow a settling latency
    // within a few seconds of the start.
    static constexpr int64_t kAverageNs = 1000000000;

    int m_rate;
    int64_t m_tolerance;
    int64_t m_position = 0;
    bool m_started = false;
    bool m_cutPending = false;
    int64_t m_cutNs = 0;
    double m_averageBehind = 0; // samples, averaged over kAverageNs
};

} // namespace media
