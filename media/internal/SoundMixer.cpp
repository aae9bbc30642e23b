#include "SoundMixer.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Where the soft clip starts: -3 dBFS. Below it the mix is exact; above it
// the curve has the same slope at the knee and approaches full scale.
constexpr float kKnee = 0.70794578f;
// The curve only approaches full scale, but in single precision it gets
// there: it is held at the largest positive sample, on both sides alike.
constexpr float kCeiling = 32767.0f / 32768.0f;

} // namespace

SoundMixer::SoundMixer(int rate, int channels, const std::vector<double> &gains, int64_t originNs)
    : m_rate(rate)
    , m_channels(channels)
    , m_originNs(originNs)
{
    for (double gain : gains)
        m_tracks.push_back({ClockFollower(rate, channels), gain, {}, true});
}

float SoundMixer::softClip(float value)
{
    const float magnitude = std::abs(value);
    if (magnitude <= kKnee)
        return value;
    const float head = 1.0f - kKnee;
    const float bent = kKnee + head * std::tanh((magnitude - kKnee) / head);
    return std::copysign(std::min(bent, kCeiling), value);
}

int64_t SoundMixer::indexAt(int64_t ns) const
{
    // Whole seconds apart keep the product far from overflowing in a
    // recording of days.
    const int64_t since = ns - m_originNs;
    const int64_t seconds = since / 1000000000;
    const int64_t rest = since % 1000000000;
    return seconds * m_rate + rest * m_rate / 1000000000;
}

int64_t SoundMixer::endOf(const Track &track) const
{
    return m_readIndex + int64_t(track.buffer.size() / size_t(m_channels));
}

void SoundMixer::add(int source, const int16_t *samples, int64_t frames, int64_t stampNs)
{
    Track &track = m_tracks[size_t(source)];
    if (!track.live)
        return;
    const double since = double(stampNs - m_originNs);
    const double expected = since * m_rate / 1e9;
    ClockFollower::Placed placed = track.follower.place(samples, frames, expected);
    const size_t ch = size_t(m_channels);
    const int64_t placedFrames = int64_t(placed.samples.size() / ch);
    // Too late for the sound handed out already: what is left of it.
    const int64_t skip = std::max<int64_t>(m_readIndex - placed.firstIndex, 0);
    if (skip >= placedFrames)
        return;
    const size_t from = size_t(placed.firstIndex + skip - m_readIndex) * ch;
    const size_t until = from + size_t(placedFrames - skip) * ch;
    if (track.buffer.size() < until)
        track.buffer.resize(until, 0.0f);
    // A piece placed again over sound it already gave (its stamps jumped
    // back) replaces that sound rather than doubling it.
    std::copy(placed.samples.begin() + std::ptrdiff_t(size_t(skip) * ch), placed.samples.end(),
              track.buffer.begin() + std::ptrdiff_t(from));
}

void SoundMixer::end(int source) { m_tracks[size_t(source)].live = false; }

SoundMixer::Chunk SoundMixer::take(int64_t nowNs, int64_t waitNs, int64_t minFrames)
{
    const int64_t waitedFor = indexAt(nowNs - waitNs);
    int64_t until = INT64_MAX;
    int64_t furthest = waitedFor;
    for (const Track &track : m_tracks) {
        furthest = std::max(furthest, endOf(track));
        if (track.live)
            until = std::min(until, std::max(endOf(track), waitedFor));
    }
    // With no source left the sound goes on, silent, as far as every
    // source has delivered and then with the clock.
    if (until == INT64_MAX)
        until = furthest;
    if (until - m_readIndex < std::max<int64_t>(minFrames, 1))
        return {};
    return mixUntil(until);
}

SoundMixer::Chunk SoundMixer::flush()
{
    int64_t until = m_readIndex;
    for (const Track &track : m_tracks)
        until = std::max(until, endOf(track));
    if (until == m_readIndex)
        return {};
    return mixUntil(until);
}

SoundMixer::Chunk SoundMixer::mixUntil(int64_t index)
{
    const size_t values = size_t(index - m_readIndex) * size_t(m_channels);
    std::vector<float> sum(values, 0.0f);
    for (Track &track : m_tracks) {
        const size_t have = std::min(values, track.buffer.size());
        const float gain = float(track.gain);
        for (size_t i = 0; i < have; ++i)
            sum[i] += track.buffer[i] * gain;
        track.buffer.erase(track.buffer.begin(), track.buffer.begin() + std::ptrdiff_t(have));
    }
    Chunk chunk;
    chunk.stampNs = m_originNs + m_readIndex / m_rate * 1000000000 + m_readIndex % m_rate * 1000000000 / m_rate;
    chunk.samples.resize(values);
    for (size_t i = 0; i < values; ++i)
        chunk.samples[i] = int16_t(std::lround(std::clamp(softClip(sum[i]) * 32768.0f, -32768.0f, 32767.0f)));
    m_readIndex = index;
    return chunk;
}

} // namespace media
