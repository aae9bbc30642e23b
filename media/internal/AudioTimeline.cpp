#include "AudioTimeline.h"

#include <algorithm>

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
    const int64_t behind = expected - m_position;
    if (behind > m_tolerance) {
        plan.silence = behind;
    } else if (-behind > m_tolerance) {
        plan.drop = std::min(-behind, samples);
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
    return plan;
}

int64_t AudioTimeline::padTo(int64_t targetSamples)
{
    const int64_t missing = std::max<int64_t>(0, targetSamples - m_position);
    m_position += missing;
    return missing;
}

} // namespace media
