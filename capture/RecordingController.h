#pragma once

#include "RecordingFlow.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

class AudioGrabber;
class Recorder;
class ScreenGrabber;

// The overlay's recording without widgets: the engine's objects (its
// children), the flow of the recording's phases, the file it is written to
// and the elapsed-time clock. It tells the overlay what to show through
// its signals; every failure reaches it through failed().
//
// The file lives in a private folder under a fixed name, so the next
// recording replaces it: save copies it away, hand-over moves it aside,
// close leaves it.
class RecordingController : public QObject
{
    Q_OBJECT
public:
    explicit RecordingController(QObject *parent = nullptr);
    // A recording still running, or still being finished, is completed
    // here, so that a playable file stays behind: the one place that waits
    // for the engine.
    ~RecordingController() override;

    RecordingFlow::Phase phase() const { return flow.phase(); }
    // The size of the video last recorded; kept until the next one starts.
    QSize recordedSize() const { return m_recordedSize; }
    // For the tray controller's tests offscreen, where nothing can be
    // recorded: the size a recording would have left.
    void setRecordedSizeForTests(const QSize &size) { m_recordedSize = size; }
    // Where the recording is written; empty before the first one.
    QString filePath() const { return m_filePath; }
    // Where the pictures come from; the overlay points it at a portal
    // stream when the portal shares the screens.
    ScreenGrabber *screenGrabber() const { return grabber; }

    // Records `captured` (the engine's coordinates) as a `videoSize` video,
    // starting the engine once the overlay has had time to leave the screen.
    // False, with failed(), when the folder cannot be made private.
    bool start(bool withSound, const QRect &captured, const QSize &videoSize);
    // Stops a running recording; nothing otherwise.
    void stop();
    // Pauses a running recording, or resumes the paused one; nothing
    // otherwise. The clock stands still while paused and the file leaves
    // that time out.
    void togglePause();
    bool isPaused() const { return flow.paused(); }
    // One second more on the clock.
    void tick();
    // The desktop ended the sharing mid-recording: the recording stops by
    // itself and what was recorded until then is complete.
    void noteSourceEnded();
    // The finished recording is left behind: the file stays.
    void close();
    // Copies the recording to `fileName` and, once it is there, removes it.
    bool saveTo(const QString &fileName);
    // Moves the recording aside for an upload, out of the way of the next
    // recording; the receiver removes it. Empty when there is none.
    QString handOver();

    void onEncoderError();
    void onAudioGrabberError();

signals:
    // "hh:mm:ss" since the start: "00:00:00" at the start, then each second.
    void clockChanged(const QString &time);
    // The recording was paused or resumed (a stop ends a pause silently).
    void pausedChanged(bool paused);
    // The recording stopped: the finished panels show, with the readers
    // (save, upload, share) on once the file is complete.
    void stopped(bool readersEnabled);
    void fileCompleted();
    // Nothing of this recording stays on offer.
    void closeRequested();
    void failed(const QString &title, const QString &message);
    // Something the user should know about a recording that is complete.
    void warned(const QString &title, const QString &message);

private:
    void configureEngine();
    bool prepareFolder();
    void pointEngineAt(bool withSound, const QRect &captured);
    void startClock();
    void onRecordingFinished();
    bool copyTo(const QString &fileName) const;

    ScreenGrabber *grabber = nullptr;
    AudioGrabber *audioGrabber = nullptr;
    Recorder *recorder = nullptr;
    RecordingFlow flow;
    QString m_filePath;
    QSize m_recordedSize {0, 0};
    QTimer elapsedTimer;
    int elapsedSeconds = 0;
    // Started and stopped with the recording, connected to nothing: an icon
    // on the stop button collides with its right-aligned stop image and
    // negative padding and shows clipped.
    QTimer blinkTimer;
    // Starts the engine shortly after the overlay was hidden.
    QTimer recordStartDelay;
    // Paused before the engine started: it starts on the resume.
    bool startHeld = false;
    // What was left of the clock's running second at the pause.
    int clockLeftMs = 0;
    bool sourceEnded = false;
};
