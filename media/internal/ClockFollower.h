#pragma once

#include <cstdint>
#include <vector>

namespace media {

// Brings one source's sound onto the recording's clock. The sound server
// hands each source over at the recording's nominal rate, but counted by
// the device's own crystal, which runs a little fast or slow against the
// system's monotonic clock (a tenth of a percent is common on cheap
// devices): left alone, two sources drift apart by seconds an hour. Each
// piece comes with where its first frame belongs on the output grid (from
// its time stamp); from those the follower measures the source's real rate
// over seconds and resamples it to the grid, closing what offset is left
// slowly, so the stamps' jitter does not reach the sound.
// Not thread-safe: its owner serialises the calls.
class ClockFollower
{
public:
    // `rate`: the output grid's frames per second.
    ClockFollower(int rate, int channels);

    // Where a piece's resampled frames go on the output grid.
    struct Placed {
        int64_t firstIndex = 0;
        std::vector<float> samples; // interleaved, full scale 1.0
    };
    // `expectedIndex`: the output frame (fractional) at which the piece's
    // first frame was captured. The frames placed may stop a couple short
    // of the piece's end; they come with the next piece.
    Placed place(const int16_t *samples, int64_t frames, double expectedIndex);

    // Output frames per source frame as measured (1.0 before there is a
    // measurement): above 1 for a source that runs slow.
    double measuredRatio() const { return m_slope; }
    // How far the last piece was off where the resampling had put it, in
    // output frames (positive: the source is ahead of the grid).
    double lastOffset() const { return m_lastError; }

private:
    // Takes a step of the stamps (`moved`: output frames beyond what the
    // previous piece's frames say) out of the rate measurement, or follows
    // the stamps' spread with it. True for a hole to place the piece after.
    bool noteStep(double moved);
    // Places the next frames exactly at `expectedIndex`.
    void restart(double expectedIndex);
    // `steadyIndex`: the expected index with the jumps taken out.
    void measure(double steadyIndex);
    void append(const int16_t *samples, int64_t frames);
    void resampleInto(Placed *placed);

    int m_rate;
    int m_channels;
    bool m_started = false;
    // Source frames not yet passed by the resampler, with the one before
    // the read position that the cubic interpolation needs.
    std::vector<float> m_pending;
    // Read position in m_pending (source frames) of the next output frame.
    double m_phase = 0;
    int64_t m_nextIndex = 0;
    // The rate measurement: a least-squares line through (source frames
    // since the anchor, expected output index less the jumps, minus the
    // anchor's).
    double m_anchorIndex = 0;
    double m_framesSinceAnchor = 0;
    double m_n = 0, m_sx = 0, m_sy = 0, m_sxx = 0, m_sxy = 0;
    double m_slope = 1.0;
    double m_smoothedError = 0;
    double m_lastError = 0;
    double m_previousIndex = 0;
    int64_t m_previousFrames = 0;
    // The jumps so far, in output frames: the stamps less these run on a
    // straight line whose slope is the rate.
    double m_jumps = 0;
    double m_spread;
    // A step waiting to be confirmed by the pieces after it.
    double m_step = 0;
    int m_stepPieces = 0;
};

} // namespace media
