#pragma once

#include "ClockFollower.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace media {

// Mixes several sources of sound, each delivered in pieces stamped on the
// monotonic clock and each running on its own device clock, into one stream
// of signed 16-bit frames on the monotonic clock: each source brought onto
// the clock (ClockFollower), scaled by its gain, summed, and clipped softly
// so that loud moments of both sources bend instead of cracking.
// Not thread-safe: its owner serialises the calls.
class SoundMixer
{
public:
    // Output frame 0 is at `originNs` on the monotonic clock; `gains` has
    // one factor per source (1.0: as captured).
    SoundMixer(int rate, int channels, const std::vector<double> &gains, int64_t originNs);

    // A piece of source `source` whose first frame was captured (or, from a
    // monitor, heard) at `stampNs`. What falls before the sound already
    // handed out is lost.
    void add(int source, const int16_t *samples, int64_t frames, int64_t stampNs);
    // Nothing more comes from `source`: the mix no longer waits for it.
    void end(int source);

    struct Chunk {
        int64_t stampNs = 0; // of its first frame
        std::vector<int16_t> samples; // interleaved
    };
    // The mix as far as every source still delivering has reached, or as
    // far as `nowNs - waitNs` for one that lags more (its missing stretch
    // is silence); nothing when that is fewer than `minFrames`.
    Chunk take(int64_t nowNs, int64_t waitNs, int64_t minFrames);
    // Everything any source delivered, for the end of the recording.
    Chunk flush();

    // For the tests: the source's measured output frames per own frame.
    double measuredRatio(int source) const { return m_tracks[size_t(source)].follower.measuredRatio(); }

    // Bends everything above about -3 dBFS towards full scale, which it
    // never reaches; below that the sound passes unchanged.
    static float softClip(float value);

private:
    struct Track {
        ClockFollower follower;
        double gain;
        std::deque<float> buffer; // from the next frame handed out
        bool live = true;
    };
    int64_t indexAt(int64_t ns) const;
    // The frame after the last one the track holds.
    int64_t endOf(const Track &track) const;
    Chunk mixUntil(int64_t index);

    int m_rate;
    int m_channels;
    int64_t m_originNs;
    // The next frame to hand out; every track's buffer starts there.
    int64_t m_readIndex = 0;
    std::vector<Track> m_tracks;
};

} // namespace media
