/*
 * Runs one command-line recording on the Qt event loop. The constructor merges the saved picture,
 * audio-format and sound settings with the command line and routes error signals from the encoder
 * and both grabbers into finish(). start() records at once on X11, or first opens the portal and
 * waits for onPortalReady. From then on a single-shot timer, re-armed against the engine's own
 * recorded time, fires for each --pause-at and for the end. finish() stops the recorder, and
 * report() runs either directly or on Recorder::finished to print the statistics and emit the exit
 * code; giveUp() ends a session that never started recording, and m_done makes each exit path take
 * effect only once.
 */
#include "RecSession.h"

#include "AudioFormatSetting.h"
#include "AudioGrabber.h"
#include "PictureSetting.h"
#include "Encoder.h"
#include "PortalGeometry.h"
#include "PortalScreen.h"
#include "PortalTokenSetting.h"
#include "Recorder.h"
#include "RecordingPreset.h"
#include "ScreenGrabber.h"

#include <QElapsedTimer>

#include <chrono>

#include <cstdio>

namespace {

// Formats a rect as "x,y wxh", for example "0,0 1920x1080", for the error that lists the shared
// monitors.
QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

RecSession::RecSession(const RecOptions &options, media::CaptureBackend backend, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_backend(backend)
    , m_screen(new ScreenGrabber(this))
    , m_audio(new AudioGrabber(this))
    , m_recorder(new Recorder(this))
{
    // The same set-up as the program's recordings; the command line has the
    // last word.
    PictureSetting::Picture picture = PictureSetting::read();
    // An OR, so the command line can only turn these on; it cannot turn off a setting saved as on.
    picture.constantRate = picture.constantRate || options.constantRate;
    picture.showClicks = picture.showClicks || options.clicks;
    RecordingPreset::configure(m_recorder, m_screen, m_audio, picture);
    if (options.clicks && backend == media::CaptureBackend::Portal)
        std::fputs("vidlark-rec: --clicks is ignored on Wayland, where no program sees clicks outside its own "
                   "windows\n",
                   stderr);
    // Applied after the preset, so an explicit --latency replaces whatever latency the preset set.
    if (options.latencyGiven)
        m_screen->setLatency(options.latencyMs);
    RecordingPreset::setAudioCodec(m_recorder, m_audio,
                                   options.audioCodec ? *options.audioCodec : AudioFormatSetting::read());
    RecordingPreset::setSound(m_audio, SoundSettings::read());

    Encoder *enc = m_recorder->encoder();
    // Every error goes to finish(), which ignores calls after the first, so m_error keeps the
    // earliest error.
    connect(enc, &Encoder::error, this, [this] { finish(m_recorder->encoder()->errorString()); });
    connect(m_screen, &AbstractGrabber::error, this, [this] { finish(m_screen->errorString()); });
    connect(m_audio, &AbstractGrabber::error, this, [this] { finish(m_audio->errorString()); });

    // Single-shot because scheduleNext re-arms it after each event; precise because the schedule
    // is kept in milliseconds.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RecSession::onScheduled);
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_resumeTimer, &QTimer::timeout, this, &RecSession::resume);
    // The recorder emits this once its file is complete, and report() waits for it.
    connect(m_recorder, &Recorder::finished, this, &RecSession::report);
}

void RecSession::start()
{
    if (m_backend == media::CaptureBackend::X11) {
        // On X11 the grabbed area and the video frame have the same size.
        startRecording(m_options.rect, m_options.rect.size());
        return;
    }
    // An X11 grab under a Wayland desktop records only black: the screen
    // comes through the portal or not at all.
    m_portal = new media::PortalScreen(std::make_shared<PortalTokenSetting>(), this);
    connect(m_portal, &media::PortalScreen::ready, this, &RecSession::onPortalReady);
    connect(m_portal, &media::PortalScreen::failed, this, &RecSession::giveUp);
    m_portal->start();
}

void RecSession::onPortalReady()
{
    const QVector<media::PortalScreen::Monitor> monitors = m_portal->monitors();
    const int index = m_portal->monitorFor(m_options.rect);
    // A negative index means no monitor was matched. The contains check also rejects an area that
    // crosses onto a second monitor, and the message then lists every shared monitor.
    if (index < 0 || !monitors.at(index).geometry.contains(m_options.rect)) {
        QStringList shared;
        for (const media::PortalScreen::Monitor &m : monitors)
            shared.append(describe(m.geometry));
        giveUp(QStringLiteral("the area %1 does not lie on one shared monitor (%2)")
                   .arg(describe(m_options.rect), shared.join(QStringLiteral(", "))));
        return;
    }
    const media::PortalScreen::Monitor &monitor = monitors.at(index);
    // In the picture's own pixels, as the program records: more of them
    // than the area's size on a scaled monitor.
    const QRect crop = media::logicalToBufferCrop(m_options.rect.translated(-monitor.geometry.topLeft()),
                                                  monitor.geometry.size(), monitor.firstFrame.size());
    m_screen->setPortalSource(monitor.stream, monitor.geometry);
    startRecording(m_options.rect, crop.size());
}

void RecSession::startRecording(const QRect &captureRect, const QSize &videoSize)
{
    m_recorder->setImageGrabber(m_screen);
    m_recorder->setAudioGrabber(m_audio);
    Encoder *enc = m_recorder->encoder();
    enc->setFilePath(m_options.file);
    enc->setVideoSize(videoSize);
    enc->setEncodingMode(m_options.sound ? Encoder::VideoAudioMode : Encoder::VideoMode);
    m_screen->setCaptureRect(captureRect);
    // From here on stopRequested finishes a file instead of giving up.
    m_recording = true;
    m_recorder->start();
    // The engine's clock may not have started yet, so recordedMs is 0 here and the first timer is
    // set for the whole span; onScheduled re-arms it if it fires early.
    scheduleNext();
}

qint64 RecSession::recordedMs() const
{
    const Recorder::Statistics s = m_recorder->statistics();
    if (s.startedAtMs == 0)
        return 0; // the engine's clock has not started yet
    // Example: started at 1000, now 7500 and paused for 2000, which gives 4500 ms recorded.
    const qint64 nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return nowMs - s.startedAtMs - s.pausedMs;
}

qint64 RecSession::nextEventMs() const
{
    // Example: with --seconds 10 and pauses at 3 and 12, the first event is 3000; after that pause
    // is taken it is 10000, since 12000 lies beyond the end.
    const qint64 endMs = qRound64(m_options.seconds * 1000);
    if (m_nextPause < m_options.pauses.size())
        return qMin(endMs, qRound64(m_options.pauses.at(m_nextPause).atSeconds * 1000));
    return endMs;
}

void RecSession::scheduleNext()
{
    // Nothing is timed while paused; resume() calls this again.
    if (m_done || m_recorder->isPaused()) {
        m_timer.stop();
        return;
    }
    // Clamped at 0, so an event already overdue fires at once.
    m_timer.start(int(qMax<qint64>(0, nextEventMs() - recordedMs())));
}

void RecSession::onScheduled()
{
    const qint64 dueMs = nextEventMs();
    // The engine started after the timer did: the rest of the time is still
    // to be recorded.
    if (recordedMs() < dueMs) {
        scheduleNext();
        return;
    }
    // Only a pause that comes strictly before the end is taken; a pause at or after --seconds lets
    // the recording end instead.
    if (m_nextPause < m_options.pauses.size() && dueMs < qRound64(m_options.seconds * 1000)) {
        // The index advances, so each pause is taken only once.
        const RecOptions::Pause &pause = m_options.pauses.at(m_nextPause++);
        m_recorder->pause();
        // This counts wall time while the recorder is paused; m_timer stays stopped until resume()
        // re-arms it.
        m_resumeTimer.start(qRound(pause.forSeconds * 1000));
        return;
    }
    finish(QString());
}

void RecSession::togglePause()
{
    // SIGUSR1 has no effect while the portal is still asking, or after the end.
    if (!m_recording || m_done)
        return;
    // A signal during a --pause-at pause ends that pause early, and resume() cancels the pending
    // resume timer.
    if (m_recorder->isPaused()) {
        resume();
        return;
    }
    m_recorder->pause();
    // A manual pause also cancels the schedule and any pending resume, so only another SIGUSR1
    // resumes the recording.
    m_timer.stop();
    m_resumeTimer.stop();
}

void RecSession::resume()
{
    m_resumeTimer.stop();
    m_recorder->resume();
    scheduleNext();
}

void RecSession::stopRequested()
{
    // Before recording starts, for example while the desktop still asks for sharing, there is no
    // file to finish.
    if (m_recording)
        finish(QString());
    else
        giveUp(QStringLiteral("stopped before the screen was shared; nothing was recorded"));
}

void RecSession::giveUp(const QString &reason)
{
    if (m_done)
        return;
    // No statistics are printed on this path; the exit code is 1.
    m_done = true;
    closePortal();
    std::fprintf(stderr, "vidlark-rec: %s\n", qPrintable(reason));
    emit finished(1);
}

void RecSession::closePortal()
{
    if (!m_portal)
        return;
    // The grabber is detached from the stream before the sharing closes.
    m_screen->setPortalSource(nullptr, QRect());
    m_portal->close();
    // deleteLater, because this can run inside the portal's own failed signal through giveUp.
    m_portal->deleteLater();
    m_portal = nullptr;
}

void RecSession::finish(const QString &errorText)
{
    if (m_done)
        return;
    m_done = true;
    m_timer.stop();
    m_resumeTimer.stop();
    m_error = errorText;
    // Times how long stopping takes, printed later as "stop took".
    m_stopClock.start();
    m_recorder->stop();
    // A start that failed at once left nothing to finish.
    if (!m_recorder->isFinishing())
        report();
}

void RecSession::report()
{
    // Runs only after finish(), and only once, because the clock is invalidated just below; a
    // finished signal that arrives without finish() is ignored.
    if (!m_done || !m_stopClock.isValid())
        return;
    const qint64 stopMs = m_stopClock.elapsed();
    m_stopClock.invalidate();
    // The sharing ends once nothing grabs from it any more.
    closePortal();
    // Errors found while finishing were stored before finished() came.
    QString error = m_error;
    // Keeps the first non-empty text, in this order: the stored error, then the encoder's, the
    // screen grabber's and the audio grabber's.
    for (const QString &e : {m_recorder->encoder()->errorString(), m_screen->errorString(), m_audio->errorString()}) {
        if (error.isEmpty())
            error = e;
    }
    const Recorder::Statistics s = m_recorder->statistics();
    // The statistics are printed even when the recording failed.
    std::printf("frames captured: %lld\nframes unchanged: %lld\nframes repeated: %lld\nframes skipped: %lld\n"
                "frames written: %lld\naudio samples: %lld\nsilence samples: %lld\nstop took: %lld ms\n"
                "started at: %lld ms\nstopped at: %lld ms\npaused: %lld ms\n",
                s.framesCaptured, s.framesUnchanged, s.framesRepeated, s.framesSkipped, s.framesWritten,
                s.audioSamplesWritten, s.silenceSamplesInserted, stopMs, s.startedAtMs, s.stoppedAtMs, s.pausedMs);
    std::fflush(stdout);
    // The file is complete either way; a source that went silent is said.
    const QString soundWarning = m_recorder->soundWarning();
    if (!soundWarning.isEmpty())
        std::fprintf(stderr, "vidlark-rec: %s\n", qPrintable(soundWarning));
    // Any error makes the exit code 1, after the statistics and the sound warning.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "vidlark-rec: %s\n", qPrintable(error));
        emit finished(1);
        return;
    }
    emit finished(0);
}
