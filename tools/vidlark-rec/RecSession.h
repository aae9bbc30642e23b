#pragma once

#include "CaptureBackend.h"
#include "RecOptions.h"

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

signals:
    // exitCode 0: the file is complete; otherwise a message was printed.
    void finished(int exitCode);

private:
    void onPortalReady();
    void startRecording(const QRect &captureRect, const QSize &videoSize);
    // Ends before anything was recorded: no file, the reason on stderr.
    void giveUp(const QString &reason);
    void finish(const QString &errorText);
    void closePortal();

    RecOptions m_options;
    media::CaptureBackend m_backend;
    ScreenGrabber *m_screen;
    AudioGrabber *m_audio;
    Recorder *m_recorder;
    media::PortalScreen *m_portal = nullptr; // child of this while sharing
    QTimer m_timer;
    bool m_recording = false;
    bool m_done = false;
};
