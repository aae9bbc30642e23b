#pragma once

#include "CaptureBackend.h"
#include "RecOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QTimer>

class AudioGrabber;
class Recorder;
class ScreenGrabber;

namespace media {
class PortalScreen;
}

// One command-line recording: configures the engine the way the overlay
// does, records for the given time or until stopRequested(), then reports.
// Through the portal (Wayland) the screen is shared first, with the
// program's kept permission; a sharing that fails leaves no file behind.
class RecSession : public QObject
{
    Q_OBJECT
public:
    RecSession(const RecOptions &options, media::CaptureBackend backend, QObject *parent = nullptr);

    void start();
    // Ends the recording now (a signal arrived); the file is finished.
    void stopRequested();
    // Pauses a running recording, or resumes a paused one (a signal
    // arrived); the time paused is not counted towards --seconds.
    void togglePause();

signals:
    // Only once the file is complete (or nothing was written). exitCode 0:
    // the file is whole; otherwise a message was printed.
    void finished(int exitCode);

private:
    void onPortalReady();
    void startRecording(const QRect &captureRect, const QSize &videoSize);
    // Ends before anything was recorded: no file, the reason on stderr.
    void giveUp(const QString &reason);
    // Stops the recording; report() follows once its file is complete.
    void finish(const QString &errorText);
    void report();
    void closePortal();
    // The schedule of --seconds and --pause-at runs on the file's clock:
    // the engine's own, which starts a little after start() and stops while
    // paused.
    qint64 recordedMs() const;
    qint64 nextEventMs() const;
    void scheduleNext();
    void onScheduled();
    void resume();

    RecOptions m_options;
    media::CaptureBackend m_backend;
    ScreenGrabber *m_screen;
    AudioGrabber *m_audio;
    Recorder *m_recorder;
    media::PortalScreen *m_portal = nullptr; // child of this while sharing
    QTimer m_timer; // the next pause, or the end
    QTimer m_resumeTimer;
    int m_nextPause = 0; // into m_options.pauses
    QElapsedTimer m_stopClock;
    QString m_error; // the first one, if the recording failed
    bool m_recording = false;
    bool m_done = false;
};
