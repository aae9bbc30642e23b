#include "ClockFollower.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// A piece further than this from where the resampling puts it is a jump,
// not drift: a hole in the source (a suspended device, a stalled server) or
// a latency that changed at once. It is placed exactly where its stamp says,
// as the timeline does with a single source.
constexpr double kResyncSeconds = 0.030;
// A piece whose stamp moved more than its predecessor's frames say, by
// several times the stamps' usual spread (and at least kMinJumpSeconds), is
// a step of the stamps: a lost piece (20 ms), or a latency the server
// revises (steps of 6 ms seen on both sources at once). The rate
// measurement leaves steps out: read as drift, one 6 ms step bent the pitch
// by half a percent for as long as it was measured over. A step of
// kPlaceStepSeconds or more is a hole: the piece is placed at its stamp,
// with silence before it. A smaller one the resampling closes as any other
// offset, rather than a click.
// A step counts once the stamps stay there for kConfirmPieces more pieces:
// a late delivery moves one stamp by up to 10 ms and the next one back.
constexpr double kMinJumpSeconds = 0.002;
constexpr double kPlaceStepSeconds = 0.010;
constexpr int kConfirmPieces = 3;
constexpr double kJumpSpreads = 6.0;
// The spread is the average deviation of a piece's stamp from its
// predecessor's plus its frames, followed over about twenty pieces; it
// starts at the half millisecond the server's stamps usually keep.
constexpr double kInitialSpreadSeconds = 0.0005;
constexpr double kSpreadWeight = 0.05;
// The rate is measured once the stamps span this long: over shorter spans
// their jitter (a few ms) outweighs a drift of a tenth of a percent.
constexpr double kMeasureSeconds = 2.0;
// The measurement starts over after this long, so it follows a crystal that
// warms up, while its sums stay small enough for exact arithmetic.
constexpr double kWindowSeconds = 30.0;
// No crystal is a percent off: a measurement beyond that comes from stamps
// gone wrong, and the rate stays within it.
constexpr double kMaxRateError = 0.01;
// What offset is left after the measured rate is closed in about this time
// (seconds), averaged over about kSmoothSeconds first so that single stamps'
// jitter does not modulate the pitch. The two together settle without
// ringing (damping about 0.7).
constexpr double kCorrectSeconds = 2.0;
constexpr double kSmoothSeconds = 1.0;
// The correction never bends the rate by more than this: 0.1 %, below an
// audible change of pitch (a steady tone bent by 0.3 % is heard to waver).
// The measured rate carries the device's own drift, however large.
constexpr double kMaxCorrection = 0.001;

// Catmull-Rom interpolation at `t` in [0, 1) between p1 and p2.
float cubic(float p0, float p1, float p2, float p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

} // namespace

ClockFollower::ClockFollower(int rate, int channels)
    : m_rate(rate)
    , m_channels(channels)
    , m_spread(kInitialSpreadSeconds * rate)
{
}

ClockFollower::Placed ClockFollower::place(const int16_t *samples, int64_t frames, double expectedIndex)
{
    Placed placed;
    if (frames <= 0)
        return placed;
    if (!m_started) {
        m_started = true;
        m_anchorIndex = expectedIndex;
        restart(expectedIndex);
    } else {
        const bool hole = noteStep(expectedIndex - m_previousIndex - double(m_previousFrames) * m_slope);
        // Where the resampling, as it goes, puts this piece's first frame.
        const double pendingFrames = double(m_pending.size() / size_t(m_channels));
        const double placedAt = double(m_nextIndex) + (pendingFrames - m_phase) * m_slope;
        m_lastError = expectedIndex - placedAt;
        if (hole || std::abs(m_lastError) > kResyncSeconds * m_rate) {
            restart(expectedIndex);
        } else if (m_stepPieces == 0) {
            const double weight = std::min(1.0, double(frames) / (kSmoothSeconds * m_rate));
            m_smoothedError += (m_lastError - m_smoothedError) * weight;
        }
    }
    m_previousIndex = expectedIndex;
    m_previousFrames = frames;
    measure(expectedIndex - m_jumps - (m_stepPieces > 0 ? m_step : 0.0));
    m_framesSinceAnchor += double(frames);
    append(samples, frames);
    resampleInto(&placed);
    return placed;
}

bool ClockFollower::noteStep(double moved)
{
    const double limit = std::max(kMinJumpSeconds * m_rate, kJumpSpreads * m_spread);
    const bool still = std::abs(moved) <= limit;
    if (m_stepPieces == 0) {
        if (still) {
            m_spread += (std::abs(moved) - m_spread) * kSpreadWeight;
            return false;
        }
        m_step = moved;
        m_stepPieces = 1;
        return false;
    }
    if (!still) {
        // Back where it was (a late delivery), or on to a further step.
        m_step += moved;
        m_stepPieces = std::abs(m_step) <= limit ? 0 : 1;
        return false;
    }
    if (++m_stepPieces <= kConfirmPieces)
        return false;
    m_stepPieces = 0;
    m_jumps += m_step;
    return std::abs(m_step) >= kPlaceStepSeconds * m_rate;
}

void ClockFollower::restart(double expectedIndex)
{
    m_pending.clear();
    m_nextIndex = int64_t(std::ceil(expectedIndex));
    // The first frame repeated stands before it for the interpolation.
    m_phase = 1.0 + (double(m_nextIndex) - expectedIndex) / m_slope;
    m_smoothedError = 0;
    m_lastError = 0;
}

void ClockFollower::measure(double steadyIndex)
{
    const double x = m_framesSinceAnchor;
    const double y = steadyIndex - m_anchorIndex;
    m_n += 1;
    m_sx += x;
    m_sy += y;
    m_sxx += x * x;
    m_sxy += x * y;
    const double spread = m_n * m_sxx - m_sx * m_sx;
    if (x >= kMeasureSeconds * m_rate && spread > 0) {
        const double slope = (m_n * m_sxy - m_sx * m_sy) / spread;
        m_slope = std::clamp(slope, 1.0 - kMaxRateError, 1.0 + kMaxRateError);
    }
    if (x >= kWindowSeconds * m_rate) {
        m_anchorIndex = steadyIndex;
        m_framesSinceAnchor = 0;
        m_n = m_sx = m_sy = m_sxx = m_sxy = 0;
    }
}

void ClockFollower::append(const int16_t *samples, int64_t frames)
{
    const size_t ch = size_t(m_channels);
    const size_t values = size_t(frames) * ch;
    // After a restart the first frame, repeated, stands before itself.
    const size_t lead = m_pending.empty() ? ch : 0;
    const size_t at = m_pending.size() + lead;
    m_pending.resize(at + values);
    for (size_t i = 0; i < values; ++i)
        m_pending[at + i] = float(samples[i]) / 32768.0f;
    for (size_t c = 0; c < lead; ++c)
        m_pending[c] = m_pending[at + c];
}

void ClockFollower::resampleInto(Placed *placed)
{
    const double correction = std::clamp(m_smoothedError / (kCorrectSeconds * m_rate), -kMaxCorrection, kMaxCorrection);
    const double step = 1.0 / (m_slope * (1.0 + correction));
    const size_t ch = size_t(m_channels);
    const double frames = double(m_pending.size() / ch);
    placed->firstIndex = m_nextIndex;
    while (m_phase + 2.0 < frames) {
        const size_t i = size_t(m_phase);
        const float t = float(m_phase - double(i));
        for (size_t c = 0; c < ch; ++c) {
            const float *p = m_pending.data() + (i - 1) * ch + c;
            placed->samples.push_back(cubic(p[0], p[ch], p[2 * ch], p[3 * ch], t));
        }
        ++m_nextIndex;
        m_phase += step;
    }
    // Keep the frame before the read position and everything after it.
    const size_t drop = size_t(m_phase) - 1;
    if (drop > 0) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(drop * ch));
        m_phase -= double(drop);
    }
}

} // namespace media
