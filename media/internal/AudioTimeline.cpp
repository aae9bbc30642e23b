#include "AudioTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace media {

AudioTimeline::AudioTimeline(int sampleRate, int64_t toleranceSamples)
    : m_rate(sampleRate > 0 ? sampleRate : 1)
    , m_tolerance(std::max<int64_t>(0, toleranceSamples))
{
}

int64_t AudioTimeline::samplesAt(int64_t ns) const
{
    // ns * rate fits easily: 2^63 / 192000 is over 1.5 years of nanoseconds.
    return ns * m_rate / 1000000000;
}

AudioTimeline::Plan AudioTimeline::place(int64_t startNs, int64_t samples, int64_t limitSamples)
{
    Plan plan;
    const int64_t expected = samplesAt(std::max<int64_t>(0, startNs));
    if (m_cutPending && startNs >= m_cutNs) {
        m_cutPending = false;
        m_started = false;
    }
    const bool exact = !m_started;
    const int64_t move = correction(expected - m_position, samples);
    if (move > 0) {
        plan.silence = move;
    } else if (move < 0) {
        plan.drop = std::min(-move, samples);
    } else if (startNs < 0) {
        // Captured before the recording started (the first read can reach
        // back a little): drop that part.
        plan.drop = std::min(samples, samplesAt(-startNs));
    }
    int64_t room = std::max<int64_t>(0, limitSamples - m_position);
    plan.silence = std::min(plan.silence, room);
    room -= plan.silence;
    plan.keep = std::min(samples - plan.drop, room);
    m_position += plan.silence + plan.keep;
    // A chunk dropped whole placed nothing: the next one is still exact.
    if (exact && plan.drop == samples)
        m_started = false;
    return plan;
}

void AudioTimeline::cutAt(int64_t fileNs)
{
    m_cutPending = true;
    m_cutNs = fileNs;
}

int64_t AudioTimeline::correction(int64_t behind, int64_t samples)
{
    // The first chunk sets where the track stands: left within the
    // tolerance, a source that starts delivering 25 ms late would put the
    // whole recording 25 ms early.
    if (!m_started) {
        m_started = true;
        m_averageBehind = 0;
        return behind;
    }
    // A gap or a jump: at once, in full.
    if (std::abs(behind) > m_tolerance) {
        m_averageBehind = 0;
        return behind;
    }
    // Within the tolerance one stamp says little (the server's interpolated
    // latency wanders by a few ms from piece to piece), but what stays on
    // average is real: a latency that settles after the start, a device
    // clock that drifts. It is moved once it exceeds a third of the
    // tolerance, so the track keeps within about 10 ms of the clock.
    const double weight = std::min(1.0, double(samples) / double(samplesAt(kAverageNs)));
    m_averageBehind += (double(behind) - m_averageBehind) * weight;
    if (std::abs(m_averageBehind) <= double(m_tolerance) / 3)
        return 0;
    const int64_t move = std::llround(m_averageBehind);
    m_averageBehind = 0;
    return move;
}

int64_t AudioTimeline::padTo(int64_t targetSamples)
{
    const int64_t missing = std::max<int64_t>(0, targetSamples - m_position);
    m_position += missing;
    return missing;
}

} // namespace media
