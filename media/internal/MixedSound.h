#pragma once

#include "AudioFormat.h"
#include "SoundMixer.h"
#include "SoundSource.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

// Several sound sources read as one: each on a thread of its own, mixed by
// a SoundMixer on the monotonic clock. A source that fails mid-recording
// falls silent and is reported through `onLapse`; the others go on, so the
// recording does too. read() never fails.
class MixedSound : public SoundSource
{
public:
    struct Input {
        std::unique_ptr<SoundSource> source;
        QString name; // in the words of a message: "microphone"
        double gain = 1.0;
    };
    // Called on the failing source's thread, once per source.
    using LapseHandler = std::function<void(const QString &name, const EngineError &why)>;

    MixedSound(std::vector<Input> inputs, const AudioFormat &format, LapseHandler onLapse);
    ~MixedSound() override;
    MixedSound(const MixedSound &) = delete;
    MixedSound &operator=(const MixedSound &) = delete;

    // The mix in pieces of at least kMinChunkMs (the last one, after
    // interrupt(), whatever is left); then Interrupted.
    ReadResult read(std::vector<uint8_t> *samples, int64_t *ageNs, EngineError *failure) override;
    void interrupt() override;

private:
    void runInput(size_t index);
    void endInput(size_t index, const EngineError &why);
    static int64_t nowNs();
    void handOut(const SoundMixer::Chunk &chunk, std::vector<uint8_t> *samples, int64_t *ageNs) const;

    std::vector<Input> m_inputs;
    AudioFormat m_format;
    LapseHandler m_onLapse;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    SoundMixer m_mixer;
    bool m_interrupted = false;
    bool m_flushed = false;
    std::vector<std::thread> m_threads;
};

} // namespace media
