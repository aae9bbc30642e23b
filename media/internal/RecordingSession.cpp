#include "RecordingSession.h"

#include "AudioTimeline.h"
#include "EngineErrorCodes.h"
#include "ErrorSlot.h"
#include "FrameConverter.h"
#include "FramePacer.h"
#include "MixedSound.h"
#include "Mp4Finisher.h"
#include "PictureComparer.h"

#include <QFileInfo>

#include <algorithm>

#include <pthread.h>

namespace media {

namespace {

// Pictures waiting for the encoder: enough to ride out a quarter of a
// second of slow encoding (keyframes, scene changes, a busy machine) at 30
// frames a second. A queued picture shares the persistent frame's memory
// until the screen thread changes it; only then does it cost a frame of its
// own (3 MB at 1920x1080). Everything queued is still encoded at stop(), so
// a backlog lengthens it; without one (the usual case) the queue is empty.
constexpr size_t kVideoQueueFrames = 8;
// At stop(), pictures still queued are encoded for at most this long; the
// rest (only there when the machine could not keep up) are dropped, so the
// video ends a little early rather than stop() taking seconds.
constexpr auto kStopDrainBudget = std::chrono::milliseconds(80);
// How far the file's end may fall behind the clock, in milliseconds: a
// kill loses about this plus a tick and the encoder's time for a picture
// (the fragment ends on disk with each repeat), so this keeps all but the
// last second with room for a busy machine. The encoder holds several
// pictures back (B-frames, lookahead, frame threads: 4 with our settings)
// and lets one out for each one it takes in, so the picture is sent again
// whenever the file's end is this old. A changed picture keeps its time and
// needs that many repeats behind it to reach the file. A repeat shows the
// same as the picture before it and is moved in the file to a tick for
// each picture still held before the clock (StillRetimer): on a still
// screen each repeat moves the file's end to 4 ticks behind the clock, and
// the next is due when those are this old (1.5 repeats a second at 20
// ticks a second, 1.4 at 30).
constexpr int kMaxFileLagMs = 850;
// The pictures at the start and at the end that are written on consecutive
// ticks whatever they show: x264 holds back up to two for B-frames and
// takes its decoding time stamps from their spacing.
constexpr int64_t kLeadingFrames = 3;
// About five seconds of sound waiting for the encoder: beyond that it is
// stuck and old sound is dropped (the timeline turns the hole into silence).
// Counted in bytes, since the server's pieces vary from 2 to 20 ms.
constexpr int kAudioQueueMs = 5000;
// Sound is moved only when it is this far off the clock: beyond the jitter
// of the time stamps (the server's interpolated latency moves by a few ms),
// well below the 45 ms by which sound ahead of the picture starts to show.
constexpr int kAudioToleranceMs = 30;

// Names show in top and debuggers (at most 15 characters).
void nameThisThread(const char *name) { pthread_setname_np(pthread_self(), name); }

} // namespace

struct RecordingSession::Sources {
    std::unique_ptr<ScreenSource> screen;
    std::unique_ptr<SoundSource> sound;
    std::unique_ptr<FrameConverter> converter;
    // The picture as the encoder gets it, updated where the screen changed.
    AvFramePtr picture;
    bool pictureFilled = false;
    PictureComparer comparer;
    std::unique_ptr<AudioTimeline> timeline;
};

RecordingSession::RecordingSession(const RecordingRequest &request, Reports reports, std::function<void()> onEnded)
    : m_request(request)
    , m_onEnded(std::move(onEnded))
    , m_reports(std::move(reports))
    , m_sources(new Sources)
{
}

RecordingSession::~RecordingSession() { stop(); }

void RecordingSession::start()
{
    // FFmpeg's and x264's informational chatter would land on the user's
    // terminal; real problems reach the owner through error() instead.
    // VIDLARK_FFMPEG_VERBOSE keeps FFmpeg's own level for diagnosis.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (qEnvironmentVariableIsEmpty("VIDLARK_FFMPEG_VERBOSE"))
            av_log_set_level(AV_LOG_ERROR);
    });
    m_control = std::thread([this] { runControl(); });
}

void RecordingSession::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopRequested) {
            m_stopTime = std::chrono::steady_clock::now();
            m_stoppedAtMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_stopTime.time_since_epoch()).count();
        }
        m_stopRequested = true;
    }
    m_workReady.notify_all();
    m_grabberWake.notify_all();
}

void RecordingSession::stop()
{
    requestStop();
    if (m_control.joinable())
        m_control.join();
}

Recorder::Statistics RecordingSession::statistics()
{
    Recorder::Statistics s;
    s.framesCaptured = m_captured.load();
    s.framesUnchanged = m_unchanged.load();
    s.framesRepeated = m_repeated.load();
    s.framesSkipped = m_skipped.load();
    s.framesWritten = m_written.load();
    s.audioSamplesWritten = m_samples.load();
    s.silenceSamplesInserted = m_silence.load();
    s.startedAtMs = m_startedAtMs.load();
    s.stoppedAtMs = m_stoppedAtMs.load();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_clockStarted) {
        const auto end = m_stopRequested ? m_stopTime : std::chrono::steady_clock::now();
        const int64_t clockNs = std::chrono::duration_cast<std::chrono::nanoseconds>(end - m_t0).count();
        s.pausedMs = (clockNs - m_pauses.toFile(clockNs)) / 1000000;
    }
    return s;
}

void RecordingSession::setPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopRequested)
            return;
        if (!m_clockStarted) {
            m_pausedAtStart = paused;
            return;
        }
        const int64_t nowNs = sinceStartNs();
        if (paused ? m_pauses.pause(nowNs) : m_pauses.resume(nowNs))
            ++m_pauseChanges;
    }
    m_grabberWake.notify_all();
}

int64_t RecordingSession::sinceStartNs() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_t0).count();
}

int64_t RecordingSession::stopRequestNs()
{
    // A failure ends the recording without a stop request: it ends now.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto end = m_stopRequested ? m_stopTime : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - m_t0).count();
}

int64_t RecordingSession::stopFileNs()
{
    const int64_t clockNs = stopRequestNs();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pauses.toFile(clockNs);
}

bool RecordingSession::stopWasRequested()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopRequested;
}

void RecordingSession::fail()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
    }
    m_workReady.notify_all();
    m_grabberWake.notify_all();
}

void RecordingSession::reportScreen(const EngineError &error)
{
    // Once the stop is asked for, the owner may close the source while the
    // last grab is still under way (the portal's sharing ends with the
    // recording): that grab failing only ends the picture where the stop
    // ends it anyway, and is no failure of the recording.
    if (stopWasRequested())
        return;
    m_reports.screen->report(grabberErrorFor(error.kind), error.text);
    reportEncoder({EngineError::Read, error.text});
}

void RecordingSession::reportAudio(const EngineError &error)
{
    if (m_reports.audio)
        m_reports.audio->report(grabberErrorFor(error.kind), error.text);
}

void RecordingSession::reportEncoder(const EngineError &error)
{
    // One encoder error per recording: the owner reacts to the first.
    if (m_encoderErrorReported.exchange(true))
        return;
    m_reports.encoder->report(encoderErrorFor(error.kind), error.text);
}

// --- control thread -------------------------------------------------------

void RecordingSession::runControl()
{
    nameThisThread("vidlark-encode");
    if (openSources() && openOutput()) {
        startGrabbing();
        finishRecording(encodeUntilStopped());
    }
    m_ended = true;
    if (m_onEnded)
        m_onEnded();
}

bool RecordingSession::openSources()
{
    // Sources first: a missing display or sound server must not leave an
    // empty file behind.
    EngineError error;
    m_sources->screen = makeScreenSource(m_request.screen);
    if (!m_sources->screen->open(m_request.captureRect, &error)) {
        reportScreen(error);
        return false;
    }
    if (m_request.output.withAudio) {
        m_sources->sound = openSound(&error);
        if (!m_sources->sound) {
            reportAudio(error);
            return false;
        }
    }
    return true;
}

std::unique_ptr<SoundSource> RecordingSession::openSound(EngineError *error)
{
    const QVector<AudioGrabber::Input> &inputs = m_request.soundInputs;
    const QByteArray &server = m_request.pulseServer;
    if (inputs.isEmpty())
        return openSoundSource(server, m_request.audioDeviceIndex, m_request.audioFormat, error);
    // One source as captured: nothing to mix, the timeline places it.
    if (inputs.size() == 1 && inputs.front().levelPercent == 100)
        return openSoundDevice(server, inputs.front().device, m_request.audioFormat, error);
    // A source missing at the start fails the recording, as with one: the
    // user chose it and would get a recording without it.
    std::vector<MixedSound::Input> mixed;
    for (const AudioGrabber::Input &input : inputs) {
        std::unique_ptr<SoundSource> source = openSoundDevice(server, input.device, m_request.audioFormat, error);
        if (!source)
            return nullptr;
        mixed.push_back({std::move(source), input.name, input.levelPercent / 100.0});
    }
    return std::make_unique<MixedSound>(
        std::move(mixed), m_request.audioFormat,
        [this](const QString &name, const EngineError &why) { noteSoundLapse(name, why); });
}

void RecordingSession::noteSoundLapse(const QString &name, const EngineError &why)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stoppedSounds.push_back({name, std::chrono::steady_clock::now(), why.text});
}

QString RecordingSession::soundWarning()
{
    if (!m_ended.load())
        return QString();
    std::vector<SoundLapse> lapses;
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const StoppedSound &stopped : m_stoppedSounds) {
        // Said in the file's time, which pauses hold back. A source that
        // stopped while the recording was still being set up stopped at 0:00.
        const auto since = std::max(stopped.at, m_t0) - m_t0;
        const int64_t atNs = m_pauses.toFile(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
        lapses.push_back({stopped.name, atNs, stopped.reason});
    }
    QStringList names;
    for (const AudioGrabber::Input &input : m_request.soundInputs)
        names.append(input.name);
    if (names.size() < 2)
        names.clear();
    if (names.isEmpty()) {
        for (SoundLapse &lapse : lapses)
            lapse.name.clear();
    }
    return describeSoundLapses(lapses, names);
}

bool RecordingSession::openOutput()
{
    EngineError error;
    m_output = OutputFile::open(m_request.output, &error);
    if (!m_output) {
        reportEncoder(error);
        return false;
    }
    // On a scaled screen the portal's pixels outnumber the logical area.
    m_sources->converter =
        FrameConverter::create(m_sources->screen->size(), m_request.output.videoSize, m_output->videoPixelFormat());
    m_sources->picture = m_output->allocateVideoFrame();
    if (!m_sources->converter || !m_sources->picture) {
        reportEncoder({EngineError::Encoding, QStringLiteral("Out of memory while preparing the recording.")});
        EngineError ignored;
        m_output->finish(&ignored);
        return false;
    }
    if (m_request.output.withAudio) {
        const int rate = m_request.audioFormat.sampleRate();
        m_sources->timeline = std::make_unique<AudioTimeline>(rate, int64_t(rate) * kAudioToleranceMs / 1000);
    }
    return true;
}

void RecordingSession::startGrabbing()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_t0 = std::chrono::steady_clock::now();
        m_clockStarted = true;
        if (m_pausedAtStart)
            m_pauses.pause(0);
    }
    m_startedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_t0.time_since_epoch()).count();
    m_screenThread = std::thread([this] { runScreen(); });
    if (m_sources->sound)
        m_soundThread = std::thread([this] { runSound(); });
}

bool RecordingSession::encodeUntilStopped()
{
    std::deque<VideoItem> video;
    std::deque<AudioItem> audio;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workReady.wait(
                lock, [this] { return m_stopRequested || m_failed || !m_videoQueue.empty() || !m_audioQueue.empty(); });
            // What is still queued is written while finishing, also after a
            // source failed: the encoder itself is fine.
            if (m_stopRequested || m_failed)
                return true;
            video.swap(m_videoQueue);
            audio.swap(m_audioQueue);
            m_audioQueuedBytes = 0;
        }
        if (!process(video, audio)) {
            fail();
            return false;
        }
    }
}

void RecordingSession::stopGrabbing(std::deque<VideoItem> *video, std::deque<AudioItem> *audio)
{
    // Grabbing ends first, so what they queued last is still written. A
    // sound source that is slow to deliver must not hold the stop up.
    if (m_sources->sound)
        m_sources->sound->interrupt();
    m_grabberWake.notify_all();
    if (m_screenThread.joinable())
        m_screenThread.join();
    if (m_soundThread.joinable())
        m_soundThread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (VideoItem &v : m_videoQueue)
        video->push_back(std::move(v));
    for (AudioItem &a : m_audioQueue)
        audio->push_back(std::move(a));
    m_videoQueue.clear();
    m_audioQueue.clear();
    m_audioQueuedBytes = 0;
}

void RecordingSession::finishRecording(bool encoderOk)
{
    const auto drainUntil = std::chrono::steady_clock::now() + kStopDrainBudget;
    std::deque<VideoItem> video;
    std::deque<AudioItem> audio;
    stopGrabbing(&video, &audio);
    const bool withAudio = m_request.output.withAudio;

    // The picture first: its last tick decides where the sound ends.
    std::deque<AudioItem> noAudio;
    if (encoderOk && !process(video, noAudio, drainUntil))
        encoderOk = false;
    m_held.reset();
    const int64_t videoNs = (m_lastIndex + 1) * int64_t(m_request.output.frameIntervalMs) * 1000000;
    if (withAudio)
        m_audioLimitSamples = m_sources->timeline->samplesAt(videoNs);
    if (encoderOk && !process(video, audio))
        encoderOk = false;

    EngineError error;
    if (encoderOk && withAudio) {
        // The sound track lasts as long as the picture.
        const int64_t pad = m_sources->timeline->padTo(m_audioLimitSamples);
        if (pad > 0) {
            m_silence += pad;
            if (!m_output->writeSilence(pad, &error)) {
                encoderOk = false;
                reportEncoder(error);
            }
        }
    }
    // Finish even after a failure: the trailer and the last fragment make
    // the difference between a playable file and a broken one.
    const bool finished = m_output->finish(&error);
    if (!finished)
        reportEncoder(error);
    m_output.reset();
    m_sources.reset();

    if (encoderOk && finished) {
        QString text;
        if (!finishAsIndexedMp4(m_request.output.path, &text, videoNs / 1000)) {
            // The fragmented file is complete and plays; it stays where it
            // is unless the folder itself went away meanwhile.
            const QFileInfo kept(m_request.output.path);
            m_fileKept = kept.isFile() && kept.size() > 0;
            if (m_fileKept)
                text += QStringLiteral(" The recording is kept in its crash-safe form.");
            reportEncoder({EngineError::File, text});
        }
    }
}

bool RecordingSession::process(std::deque<VideoItem> &video, std::deque<AudioItem> &audio,
                               std::chrono::steady_clock::time_point encodeUntil)
{
    bool ok = true;
    while (!video.empty()) {
        VideoItem item = std::move(video.front());
        video.pop_front();
        // The first picture is written whatever the time (a file without a
        // single frame would be no video at all), and so is the one that
        // closes the picture at its last tick.
        if (ok && (m_lastIndex < 0 || item.last || std::chrono::steady_clock::now() < encodeUntil))
            ok = writeVideo(item);
        else if (ok)
            ++m_skipped;
    }
    while (!audio.empty()) {
        AudioItem item = std::move(audio.front());
        audio.pop_front();
        if (ok)
            ok = writeAudio(item);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spareBlocks.push_back(std::move(item.data));
    }
    return ok;
}

bool RecordingSession::writeVideo(VideoItem &item)
{
    EngineError error;
    if (item.index <= m_lastIndex) {
        ++m_skipped;
        return true;
    }
    // With a constant rate, ticks that passed without a picture show the
    // previous one again (before the first picture: this one).
    if (m_request.constantRate) {
        const AVFrame *previous = m_held ? m_held.get() : item.frame.get();
        for (int64_t pts = m_lastIndex + 1; pts < item.index; ++pts) {
            if (!m_output->writeVideo(previous, pts, false, &error)) {
                reportEncoder(error);
                return false;
            }
            ++m_repeated;
            ++m_written;
        }
    }
    const bool ok = m_output->writeVideo(item.frame.get(), item.index, item.repeat, &error);
    if (ok)
        ++m_written;
    else
        reportEncoder(error);
    m_lastIndex = item.index;
    m_fileEndIndex = m_output->videoEndIndex();
    // Holding the picture keeps its memory from being reused by the screen
    // thread, which then copies before changing it: only worth it where
    // gaps are filled.
    if (m_request.constantRate)
        m_held = std::move(item.frame);
    return ok;
}

bool RecordingSession::writeAudio(AudioItem &item)
{
    EngineError error;
    const int frameBytes = m_request.audioFormat.channelCount() * m_request.audioFormat.bytesPerSample();
    const int64_t samples = int64_t(item.data.size()) / frameBytes;
    // Placed by the file's time: what was captured while paused is left
    // out here, before the timeline, which would otherwise see the pause as
    // a hole and fill it with silence.
    std::vector<PauseClock::Piece> pieces;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pieces = m_pauses.keep(item.startNs, samples, m_request.audioFormat.sampleRate());
        if (m_pauses.endedPauses() != m_pausesCut) {
            m_pausesCut = m_pauses.endedPauses();
            m_sources->timeline->cutAt(m_pauses.lastCutFileNs());
        }
    }
    bool ok = true;
    for (const PauseClock::Piece &piece : pieces) {
        const AudioTimeline::Plan plan = m_sources->timeline->place(piece.fileNs, piece.count, m_audioLimitSamples);
        if (ok && plan.silence > 0) {
            m_silence += plan.silence;
            ok = m_output->writeSilence(plan.silence, &error);
        }
        if (ok && plan.keep > 0) {
            const uint8_t *from = item.data.data() + (piece.offset + plan.drop) * frameBytes;
            ok = m_output->writeAudio(from, int(plan.keep), &error);
            m_samples += plan.keep;
        }
    }
    if (!ok)
        reportEncoder(error);
    return ok;
}

// --- screen thread --------------------------------------------------------

void RecordingSession::runScreen()
{
    nameThisThread("vidlark-screen");
    FramePacer pacer(int64_t(m_request.output.frameIntervalMs) * 1000000);
    int64_t index = 0;
    while (waitForTick(pacer, &index)) {
        if (!takePicture(index)) {
            fail();
            return;
        }
    }
    // Stopped: the picture lasts until the tick the stop came in, changed
    // or not, so the file is as long as the recording. Like the first, the
    // last pictures follow each other tick by tick: the track's length is
    // counted in decoding time, which x264 derives from the pictures two
    // before.
    if (m_sources->pictureFilled) {
        const int64_t lastTick = stopFileNs() / pacer.intervalNs();
        for (int64_t tick = qMax(m_handedIndex + 1, lastTick - kLeadingFrames + 1); tick <= lastTick; ++tick)
            handOff(tick, true);
    }
}

bool RecordingSession::waitForTick(FramePacer &pacer, int64_t *index)
{
    for (;;) {
        int64_t nowFileNs = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The first picture is always taken, so even a recording stopped
            // (or paused) at once has a frame to show.
            if (pacer.nextDeadlineNs() > 0 && !waitUntilDue(lock, pacer.nextDeadlineNs()))
                return false;
            nowFileNs = m_pauses.toFile(sinceStartNs());
        }
        // Ticks count the file's time: after a pause they go on from where
        // the picture stopped, with no gap and no burst of missed ticks.
        const FramePacer::Slot at = pacer.take(nowFileNs);
        if (at.early)
            continue; // woken before the deadline, or paused since: wait again
        *index = at.index;
        return true;
    }
}

bool RecordingSession::waitUntilDue(std::unique_lock<std::mutex> &lock, int64_t fileNs)
{
    const auto ends = [this] { return m_stopRequested || m_failed; };
    for (;;) {
        if (ends())
            return false;
        const int64_t clockNs = m_pauses.toClock(fileNs);
        if (clockNs == PauseClock::kOpen) {
            m_grabberWake.wait(lock, [&] { return ends() || !m_pauses.isPaused(); });
            continue;
        }
        const uint64_t changes = m_pauseChanges;
        const auto due = m_t0 + std::chrono::nanoseconds(clockNs);
        if (!m_grabberWake.wait_until(lock, due, [&] { return ends() || m_pauseChanges != changes; }))
            return true;
    }
}

bool RecordingSession::takePicture(int64_t index)
{
    ScreenSource &screen = *m_sources->screen;
    ScreenChange change;
    EngineError error;
    if (!screen.grab(&change, &error)) {
        reportScreen(error);
        return false;
    }
    ++m_captured;
    const QVector<QRect> rows = change.unknown
        ? m_sources->comparer.changedRows(screen.pixels(), screen.stride(), screen.size())
        : change.rects;
    if (!rows.isEmpty() || !m_sources->pictureFilled) {
        AVFrame *picture = m_sources->picture.get();
        // Pictures still queued for the encoder share this memory: they
        // keep theirs, and this one gets a copy to change.
        if (av_frame_make_writable(picture) < 0) {
            reportEncoder({EngineError::Encoding, QStringLiteral("Out of memory while recording the screen.")});
            return false;
        }
        if (m_sources->pictureFilled)
            m_sources->converter->convertRows(screen.pixels(), screen.stride(), rows, picture);
        else
            m_sources->converter->convertAll(screen.pixels(), screen.stride(), picture);
        m_sources->pictureFilled = true;
        m_changePending = true;
    }
    if (wantsFrame(index))
        handOff(index, false);
    else
        ++m_unchanged;
    return true;
}

bool RecordingSession::wantsFrame(int64_t index) const
{
    // x264 takes its decoding delay from the spacing of the first pictures:
    // they follow each other tick by tick, or the whole picture would start
    // late against the sound.
    if (m_request.constantRate || m_changePending || m_handedCount < kLeadingFrames)
        return true;
    // A still picture is sent again whenever the file's end falls too far
    // behind the clock.
    const int64_t maxLag = qMax<int64_t>(1, int64_t(kMaxFileLagMs) / m_request.output.frameIntervalMs);
    return index - m_fileEndIndex.load() > maxLag;
}

void RecordingSession::handOff(int64_t index, bool last)
{
    AvFramePtr ref(av_frame_alloc());
    if (!ref || av_frame_ref(ref.get(), m_sources->picture.get()) < 0) {
        ++m_skipped;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A full queue means the encoder is behind: this tick is dropped (a
        // change stays pending for the next one).
        if (!last && m_videoQueue.size() >= kVideoQueueFrames) {
            ++m_skipped;
            return;
        }
        // The first and last pictures keep their ticks: x264 derives its
        // decoding times from their spacing.
        const bool repeat =
            !m_request.constantRate && !m_changePending && !last && m_handedCount >= kLeadingFrames;
        m_videoQueue.push_back({std::move(ref), index, last, repeat});
    }
    m_handedIndex = index;
    ++m_handedCount;
    m_changePending = false;
    m_workReady.notify_one();
}

// --- sound thread ---------------------------------------------------------

void RecordingSession::runSound()
{
    nameThisThread("vidlark-sound");
    SoundSource &sound = *m_sources->sound;
    const size_t queueLimitBytes = size_t(m_request.audioFormat.sampleRate()) * m_request.audioFormat.channelCount()
        * m_request.audioFormat.bytesPerSample() * kAudioQueueMs / 1000;
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopRequested || m_failed)
                return;
            if (!m_spareBlocks.empty()) {
                block = std::move(m_spareBlocks.back());
                m_spareBlocks.pop_back();
            }
        }
        int64_t ageNs = 0;
        EngineError error;
        const SoundSource::ReadResult got = sound.read(&block, &ageNs, &error);
        if (got == SoundSource::ReadResult::Interrupted)
            return;
        if (got == SoundSource::ReadResult::Failed) {
            // The source is gone (unplugged, the server restarted): the
            // recording goes on, silent, and the user hears of it after.
            noteSoundLapse(QString(), error);
            return;
        }
        // Stamped by when it was captured (or, from a sink's monitor, when
        // it is heard), not by when it reached us: sources start delivering
        // up to a second late and monitors deliver ahead of time.
        const int64_t startNs = sinceStartNs() - ageNs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_audioQueuedBytes += block.size();
            while (m_audioQueuedBytes > queueLimitBytes && !m_audioQueue.empty()) {
                m_audioQueuedBytes -= m_audioQueue.front().data.size();
                m_audioQueue.pop_front();
            }
            m_audioQueue.push_back({std::move(block), startNs});
        }
        m_workReady.notify_one();
    }
}

} // namespace media
