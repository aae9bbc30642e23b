#include "RecordingSession.h"

#include "AudioGrabber.h"
#include "AudioTimeline.h"
#include "Encoder.h"
#include "FramePacer.h"
#include "Mp4Finisher.h"
#include "PortalCapture.h"
#include "PulseCapture.h"
#include "ScreenGrabber.h"
#include "X11Capture.h"

#include <QDebug>
#include <QFileInfo>

#include <pthread.h>

namespace media {

namespace {

// Frames waiting for the encoder: enough to ride out a quarter of a second
// of slow encoding (keyframes, scene changes, a busy machine) at 30 frames a
// second. A frame is 3 MB at 1920x1080, but the pool hands out the most
// recently freed frame first, so frames that a backlog never reaches are
// never touched and cost no memory. Everything queued is still encoded at
// stop(), so a backlog lengthens it; without one (the usual case) the
// queue is empty.
constexpr size_t kVideoQueueFrames = 8;
// The pool also holds the picture the encoder keeps for repeats and the one
// the grabber is filling.
constexpr int kPoolFrames = int(kVideoQueueFrames) + 2;
// At stop(), pictures still queued are encoded for at most this long; the
// rest (only there when the machine could not keep up) are dropped, so the
// video ends a little early rather than stop() taking seconds.
constexpr auto kStopDrainBudget = std::chrono::milliseconds(80);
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
    // One of the two screens: the X server's, or a monitor the desktop
    // portal shares.
    std::unique_ptr<X11Capture> screen;
    std::unique_ptr<PortalCapture> portal;
    std::unique_ptr<PulseCapture> sound;
    SwsContextPtr converter;
    std::unique_ptr<AudioTimeline> timeline;
};

RecordingSession::RecordingSession(const Config &config, Encoder *encoder, ScreenGrabber *screen,
                                   AudioGrabber *audio)
    : m_config(config)
    , m_encoder(encoder)
    , m_screen(screen)
    , m_audio(audio)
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

void RecordingSession::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    m_workReady.notify_all();
    m_grabberWake.notify_all();
    if (m_control.joinable())
        m_control.join();
}

Recorder::Statistics RecordingSession::statistics() const
{
    Recorder::Statistics s;
    s.framesCaptured = m_captured.load();
    s.framesRepeated = m_repeated.load();
    s.framesSkipped = m_skipped.load();
    s.framesWritten = m_written.load();
    s.audioSamplesWritten = m_samples.load();
    s.silenceSamplesInserted = m_silence.load();
    return s;
}

int64_t RecordingSession::sinceStartNs() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_t0).count();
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

void RecordingSession::reportScreen(int code, const QString &text)
{
    m_screen->reportError(AbstractGrabber::Error(code), text);
    reportEncoder(Encoder::GrabberError, text);
}

void RecordingSession::reportAudio(int code, const QString &text)
{
    if (m_audio)
        m_audio->reportError(AbstractGrabber::Error(code), text);
}

void RecordingSession::reportEncoder(int code, const QString &text)
{
    // One encoder error per recording: the owner reacts to the first.
    if (m_encoderErrorReported.exchange(true))
        return;
    m_encoder->reportError(Encoder::Error(code), text);
}

void RecordingSession::runControl()
{
    nameThisThread("vidlark-encode");
    const bool withAudio = m_config.output.withAudio;
    auto bail = [this] { m_ended = true; };

    // Sources first: a missing display or sound server must not leave an
    // empty file behind.
    QSize sourceSize;
    if (m_config.portalStream) {
        PortalCapture::Failure f;
        m_sources->portal = PortalCapture::open(m_config.portalStream,
                                                m_config.captureRect.translated(-m_config.portalMonitor.topLeft()),
                                                m_config.portalMonitor.size(), &f);
        if (!m_sources->portal) {
            reportScreen(f.code, f.text);
            return bail();
        }
        sourceSize = m_sources->portal->size();
    } else {
        X11Capture::Failure f;
        m_sources->screen = X11Capture::open(m_config.displayName, m_config.captureRect, m_config.drawPointer, &f);
        if (!m_sources->screen) {
            reportScreen(f.code, f.text);
            return bail();
        }
        sourceSize = m_sources->screen->size();
    }
    if (withAudio) {
        PulseCapture::Failure f;
        m_sources->sound = PulseCapture::open(m_config.pulseServer, m_config.audioDeviceIndex, m_config.audioFormat, &f);
        if (!m_sources->sound) {
            reportAudio(f.code, f.text);
            return bail();
        }
    }
    {
        OutputFile::Failure f;
        m_output = OutputFile::open(m_config.output, &f);
        if (!m_output) {
            reportEncoder(f.code, f.text);
            return bail();
        }
    }
    // On a scaled screen the portal's pixels outnumber the logical area.
    m_sources->converter = OutputFile::makeConverter(sourceSize, m_config.output.videoSize,
                                                     m_output->videoPixelFormat());
    for (int i = 0; i < kPoolFrames; ++i) {
        AvFramePtr f = m_output->allocateVideoFrame();
        if (!f)
            break;
        m_pool.push_back(std::move(f));
        m_freeSlots.push_back(i);
    }
    if (!m_sources->converter || m_pool.size() != size_t(kPoolFrames)) {
        reportEncoder(Encoder::EncoderError, QStringLiteral("Out of memory while preparing the recording."));
        OutputFile::Failure ignored;
        m_output->finish(&ignored);
        return bail();
    }
    if (withAudio) {
        const int rate = m_config.audioFormat.sampleRate();
        m_sources->timeline = std::make_unique<AudioTimeline>(rate, int64_t(rate) * kAudioToleranceMs / 1000);
    }

    m_t0 = std::chrono::steady_clock::now();
    m_screenThread = std::thread([this] { runScreen(); });
    if (withAudio)
        m_soundThread = std::thread([this] { runSound(); });

    bool encoderOk = true;
    std::deque<VideoItem> video;
    std::deque<AudioItem> audio;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workReady.wait(lock, [this] {
                return m_stopRequested || m_failed || !m_videoQueue.empty() || !m_audioQueue.empty();
            });
            video.swap(m_videoQueue);
            audio.swap(m_audioQueue);
            m_audioQueuedBytes = 0;
            if (m_stopRequested || m_failed)
                break;
        }
        if (!process(video, audio)) {
            encoderOk = false;
            fail();
            break;
        }
    }

    // Grabbing ends first, so what they queued last is still written. A
    // sound source that is slow to deliver must not hold the stop up.
    const auto drainUntil = std::chrono::steady_clock::now() + kStopDrainBudget;
    if (m_sources->sound)
        m_sources->sound->interrupt();
    m_grabberWake.notify_all();
    if (m_screenThread.joinable())
        m_screenThread.join();
    if (m_soundThread.joinable())
        m_soundThread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (VideoItem &v : m_videoQueue)
            video.push_back(v);
        for (AudioItem &a : m_audioQueue)
            audio.push_back(std::move(a));
        m_videoQueue.clear();
        m_audioQueue.clear();
        m_audioQueuedBytes = 0;
    }
    // The picture first: its last frame decides where the sound ends.
    std::deque<AudioItem> noAudio;
    if (encoderOk && !process(video, noAudio, drainUntil))
        encoderOk = false;
    const int64_t videoNs = (m_lastIndex + 1) * int64_t(m_config.output.frameIntervalMs) * 1000000;
    if (withAudio)
        m_audioLimitSamples = m_sources->timeline->samplesAt(videoNs);
    if (encoderOk && !process(video, audio))
        encoderOk = false;

    OutputFile::Failure f;
    if (encoderOk && withAudio) {
        // The sound track lasts as long as the picture.
        const int64_t pad = m_sources->timeline->padTo(m_audioLimitSamples);
        if (pad > 0) {
            m_silence += pad;
            if (!m_output->writeSilence(pad, &f)) {
                encoderOk = false;
                reportEncoder(f.code, f.text);
            }
        }
    }
    // Finish even after a failure: the trailer and the last fragment make
    // the difference between a playable file and a broken one.
    const bool finished = m_output->finish(&f);
    if (!finished)
        reportEncoder(f.code, f.text);
    m_output.reset();
    m_pool.clear();
    m_sources.reset();

    if (encoderOk && finished) {
        QString text;
        if (!finishAsIndexedMp4(m_config.output.path, &text, videoNs / 1000)) {
            // The fragmented file is complete and plays; it stays where it
            // is unless the folder itself went away meanwhile.
            const QFileInfo kept(m_config.output.path);
            m_fileKept = kept.isFile() && kept.size() > 0;
            if (m_fileKept)
                text += QStringLiteral(" The recording is kept in its crash-safe form.");
            reportEncoder(Encoder::FileError, text);
        }
    }
    m_ended = true;
}

bool RecordingSession::process(std::deque<VideoItem> &video, std::deque<AudioItem> &audio,
                               std::chrono::steady_clock::time_point encodeUntil)
{
    bool ok = true;
    while (!video.empty()) {
        const VideoItem item = video.front();
        video.pop_front();
        // The first picture is written whatever the time: a file without a
        // single frame would be no video at all.
        if (ok && (m_lastIndex < 0 || std::chrono::steady_clock::now() < encodeUntil)) {
            ok = writeVideo(item);
        } else {
            if (ok)
                ++m_skipped;
            releaseSlot(item.slot);
        }
    }
    OutputFile::Failure f;
    const int frameBytes = m_config.audioFormat.channelCount() * m_config.audioFormat.bytesPerSample();
    while (!audio.empty()) {
        AudioItem item = std::move(audio.front());
        audio.pop_front();
        if (ok) {
            const int64_t samples = int64_t(item.data.size()) / frameBytes;
            const AudioTimeline::Plan plan = m_sources->timeline->place(item.startNs, samples, m_audioLimitSamples);
            if (plan.silence > 0) {
                m_silence += plan.silence;
                ok = m_output->writeSilence(plan.silence, &f);
            }
            if (ok && plan.keep > 0) {
                ok = m_output->writeAudio(item.data.data() + plan.drop * frameBytes, int(plan.keep), &f);
                m_samples += plan.keep;
            }
            if (!ok)
                reportEncoder(f.code, f.text);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spareBlocks.push_back(std::move(item.data));
    }
    return ok;
}

bool RecordingSession::writeVideo(const VideoItem &item)
{
    OutputFile::Failure f;
    if (item.index <= m_lastIndex) {
        ++m_skipped;
        releaseSlot(item.slot);
        return true;
    }
    // Deadlines that passed without a picture show the previous one again
    // (before the first picture: this one), keeping the frame rate constant.
    const AVFrame *previous = m_heldSlot >= 0 ? m_pool[m_heldSlot].get() : m_pool[item.slot].get();
    for (int64_t pts = m_lastIndex + 1; pts < item.index; ++pts) {
        if (!m_output->writeVideo(previous, pts, &f)) {
            reportEncoder(f.code, f.text);
            releaseSlot(item.slot);
            return false;
        }
        ++m_repeated;
        ++m_written;
    }
    const bool ok = m_output->writeVideo(m_pool[item.slot].get(), item.index, &f);
    if (!ok)
        reportEncoder(f.code, f.text);
    else
        ++m_written;
    if (m_heldSlot >= 0)
        releaseSlot(m_heldSlot);
    m_heldSlot = item.slot;
    m_lastIndex = item.index;
    return ok;
}

void RecordingSession::releaseSlot(int slot)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_freeSlots.push_back(slot);
    }
    m_grabberWake.notify_all();
}

void RecordingSession::runScreen()
{
    nameThisThread("vidlark-screen");
    FramePacer pacer(int64_t(m_config.output.frameIntervalMs) * 1000000);
    X11Capture *x11 = m_sources->screen.get();
    PortalCapture *portal = m_sources->portal.get();
    const int height = x11 ? x11->size().height() : portal->size().height();
    for (;;) {
        int slot = -1;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The first picture is always taken, so even a recording stopped
            // at once has a frame to show.
            const auto deadline = m_t0 + std::chrono::nanoseconds(pacer.nextDeadlineNs());
            if (pacer.nextDeadlineNs() > 0
                && m_grabberWake.wait_until(lock, deadline, [this] { return m_stopRequested || m_failed; }))
                return;
        }
        const FramePacer::Slot at = pacer.take(sinceStartNs());
        if (at.early)
            continue; // woken before the deadline: wait again
        {
            // Every frame taken means the encoder is a little behind (a
            // keyframe, a busy moment): it may still catch up before the
            // next deadline, and a picture taken a little late beats a
            // repeated one. Only when it does not is this deadline dropped
            // (the encoder fills it with a repeat).
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto next = m_t0 + std::chrono::nanoseconds(pacer.nextDeadlineNs());
            m_grabberWake.wait_until(lock, next, [this] { return !m_freeSlots.empty() || m_stopRequested || m_failed; });
            if (!m_freeSlots.empty()) {
                slot = m_freeSlots.back();
                m_freeSlots.pop_back();
            }
        }
        if (slot < 0) {
            ++m_skipped;
            continue;
        }
        // The portal's stream keeps its newest picture; when the compositor
        // sent nothing since the last tick, that picture is taken again.
        X11Capture::Failure xf;
        PortalCapture::Failure pf;
        if (x11 ? !x11->grab(&xf) : !portal->grab(&pf)) {
            releaseSlot(slot);
            reportScreen(x11 ? xf.code : pf.code, x11 ? xf.text : pf.text);
            fail();
            return;
        }
        ++m_captured;
        AVFrame *frame = m_pool[slot].get();
        // Normally a no-op: the encoder has let go of the picture by now.
        // Otherwise it copies, which can fail for want of memory; writing
        // into a picture the encoder still holds would corrupt the video.
        if (av_frame_make_writable(frame) < 0) {
            releaseSlot(slot);
            reportEncoder(Encoder::EncoderError, QStringLiteral("Out of memory while recording the screen."));
            fail();
            return;
        }
        const uint8_t *src[4] = {x11 ? x11->pixels() : portal->pixels(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {x11 ? x11->stride() : portal->stride(), 0, 0, 0};
        sws_scale(m_sources->converter.get(), src, srcStride, 0, height, frame->data, frame->linesize);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_videoQueue.push_back({slot, at.index});
        }
        m_workReady.notify_one();
    }
}

void RecordingSession::runSound()
{
    nameThisThread("vidlark-sound");
    PulseCapture &sound = *m_sources->sound;
    const size_t queueLimitBytes = size_t(m_config.audioFormat.sampleRate()) * m_config.audioFormat.channelCount()
        * m_config.audioFormat.bytesPerSample() * kAudioQueueMs / 1000;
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
        PulseCapture::Failure f;
        const PulseCapture::ReadResult got = sound.read(&block, &ageNs, &f);
        if (got == PulseCapture::ReadResult::Interrupted)
            return;
        if (got == PulseCapture::ReadResult::Failed) {
            reportAudio(f.code, f.text);
            fail();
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
