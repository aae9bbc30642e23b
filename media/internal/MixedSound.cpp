#include "MixedSound.h"

#include <chrono>
#include <cstring>

namespace media {

namespace {

// A source that lags this far behind the clock is not waited for: its
// missing stretch is mixed as silence (what it delivers later for that
// stretch is lost). Sources that start slowly deliver their first piece up
// to about a second late, stamped back to when it was captured.
constexpr int64_t kWaitNs = 1000LL * 1000 * 1000;
// Pieces handed on are at least this long, so two sources that deliver
// 20 ms pieces at different moments do not cut the mix into slivers.
constexpr int kMinChunkMs = 10;
// How often a reader waiting for a lagging source looks again whether
// kWaitNs has passed; pieces arriving wake it at once.
constexpr auto kLagCheck = std::chrono::milliseconds(100);

std::vector<double> gainsOf(const std::vector<MixedSound::Input> &inputs)
{
    std::vector<double> gains;
    for (const MixedSound::Input &input : inputs)
        gains.push_back(input.gain);
    return gains;
}

} // namespace

int64_t MixedSound::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MixedSound::MixedSound(std::vector<Input> inputs, const AudioFormat &format, LapseHandler onLapse)
    : m_inputs(std::move(inputs))
    , m_format(format)
    , m_onLapse(std::move(onLapse))
    , m_mixer(format.sampleRate(), format.channelCount(), gainsOf(m_inputs), nowNs())
{
    for (size_t i = 0; i < m_inputs.size(); ++i)
        m_threads.emplace_back([this, i] { runInput(i); });
}

MixedSound::~MixedSound()
{
    interrupt();
    for (std::thread &t : m_threads)
        t.join();
}

void MixedSound::runInput(size_t index)
{
    SoundSource &source = *m_inputs[index].source;
    std::vector<uint8_t> block;
    const size_t frameBytes = size_t(m_format.channelCount() * m_format.bytesPerSample());
    for (;;) {
        int64_t ageNs = 0;
        EngineError error;
        const ReadResult got = source.read(&block, &ageNs, &error);
        if (got == ReadResult::Interrupted)
            return;
        if (got == ReadResult::Failed) {
            endInput(index, error);
            return;
        }
        std::vector<int16_t> frames(block.size() / 2);
        std::memcpy(frames.data(), block.data(), frames.size() * 2);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_mixer.add(int(index), frames.data(), int64_t(block.size() / frameBytes), nowNs() - ageNs);
        m_changed.notify_all();
    }
}

void MixedSound::endInput(size_t index, const EngineError &why)
{
    bool stopping = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_mixer.end(int(index));
        stopping = m_interrupted;
    }
    m_changed.notify_all();
    // Told outside the lock: the handler takes its owner's.
    if (!stopping && m_onLapse)
        m_onLapse(m_inputs[index].name, why);
}

void MixedSound::handOut(const SoundMixer::Chunk &chunk, std::vector<uint8_t> *samples, int64_t *ageNs) const
{
    samples->resize(chunk.samples.size() * 2);
    std::memcpy(samples->data(), chunk.samples.data(), samples->size());
    *ageNs = nowNs() - chunk.stampNs;
}

SoundSource::ReadResult MixedSound::read(std::vector<uint8_t> *samples, int64_t *ageNs, EngineError *)
{
    const int64_t minFrames = int64_t(m_format.sampleRate()) * kMinChunkMs / 1000;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_interrupted) {
            // What the sources delivered up to the stop still counts.
            if (m_flushed)
                return ReadResult::Interrupted;
            m_flushed = true;
            const SoundMixer::Chunk rest = m_mixer.flush();
            if (rest.samples.empty())
                return ReadResult::Interrupted;
            handOut(rest, samples, ageNs);
            return ReadResult::Data;
        }
        const SoundMixer::Chunk chunk = m_mixer.take(nowNs(), kWaitNs, minFrames);
        if (!chunk.samples.empty()) {
            handOut(chunk, samples, ageNs);
            return ReadResult::Data;
        }
        m_changed.wait_for(lock, kLagCheck);
    }
}

void MixedSound::interrupt()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_interrupted = true;
    }
    for (Input &input : m_inputs)
        input.source->interrupt();
    m_changed.notify_all();
}

} // namespace media
