#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AbstractGrabber;
class AbstractImageGrabber;
class Encoder;
namespace media {
class RecordingSession;
}

// Drives one recording: the image grabber (and, in VideoAudioMode, the audio
// grabber) feed the encoder on threads of their own. The same objects can
// record again after a stop or an error.
//
// Failures: a grabber's own error() reports its failure; when the screen
// grabber fails the encoder also emits GrabberError with the same text (so
// an owner that only listens to the encoder learns of it). An audio grabber
// failure comes through the audio grabber's error() only. Either way the
// recording stops by itself and the file written so far is finished.
//
// The file is written as fragmented MP4 at the encoder's path while
// recording (a killed recording plays up to its last second or so). At the
// end it is rewritten as an ordinary MP4 with the index in front, without
// re-encoding, through a hidden file beside it that replaces it. That
// finishing (the encoder giving back what it holds, then the copy, which
// grows with the file) runs on the engine's thread: stop() returns at once
// and finished() tells the owner when the file is complete.
class Recorder : public QObject
{
    Q_OBJECT
public:
    struct Statistics {
        qint64 framesCaptured = 0; // grabs taken from the screen
        qint64 framesUnchanged = 0; // ticks that showed nothing new: no frame written
        qint64 framesRepeated = 0; // constant rate only: a grab came late, the previous picture was written again
        qint64 framesSkipped = 0; // a grab came early or the queue was full: dropped
        qint64 framesWritten = 0; // frames in the file
        qint64 audioSamplesWritten = 0;
        qint64 silenceSamplesInserted = 0;
        // When the picture's time 0 was, in milliseconds of the system's
        // monotonic clock (CLOCK_MONOTONIC): lets a script line its own
        // events up with the file.
        qint64 startedAtMs = 0;
        qint64 stoppedAtMs = 0; // when the stop was asked for, same clock
        // Time left out of the file by pauses: the file's time of an event
        // after them is its monotonic time less startedAtMs and this.
        qint64 pausedMs = 0;
    };

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    Encoder *encoder() const;
    void setImageGrabber(AbstractImageGrabber *grabber);
    void setAudioGrabber(AbstractGrabber *grabber);

    // Between start() and stop() (or the end a failure puts to it).
    bool isRecording() const;
    // Between pause() and resume() of the recording running now.
    bool isPaused() const;
    // From the end of a recording until finished(): its file is still being
    // completed (or a start() waits for that).
    bool isFinishing() const;
    Statistics statistics() const;
    // True when the last recording reported an error at its end yet left a
    // complete, playable file at the encoder's path (in its crash-safe
    // fragmented form): the owner may still offer it to the user.
    bool fileKept() const;
    // After finished(): one message for the sound sources that stopped
    // delivering while the last recording went on (unplugged, the sound
    // server restarted). They are silent from there; the recording is
    // complete and no error() came for them. Empty when none stopped.
    QString soundWarning() const;

    // Ends a recording that still runs and blocks until its file is
    // complete, for as long as the finishing takes: the encoder giving back
    // the pictures it holds, then the copy of the whole file (a few tenths
    // of a second after a minute at 1920x1080; seconds for a file of
    // pictures the encoder finds hard, such as noise). Only for the way out
    // (the program's exit, an owner going away): on the GUI thread while
    // the user works it would freeze the interface. A start() waiting for
    // the finishing is dropped; finished() still follows, queued.
    void finishNow();

public slots:
    // Returns at once; failures arrive through the encoder's or grabbers'
    // error(). If the previous recording is still being finished, this one
    // begins as soon as that file is complete, so the two never write the
    // same file at once.
    void start();
    // Returns at once: the recording ends and its file is finished on the
    // engine's thread; finished() follows.
    void stop();
    // Holds the recording: one file, with the time until resume() left out
    // of it; picture and sound go on from where they stopped. Only while
    // recording (a start() still waiting counts); nothing otherwise. A stop
    // while paused finishes the file as usual. Each returns at once.
    void pause();
    void resume();

signals:
    // Queued to the owner's thread each time the recorder falls idle: the
    // last recording's file is complete, playable and indexed at the front
    // (or kept, see fileKept()), and no start() waits. Every error() of that
    // recording arrived before it.
    void finished();

private:
    void startNow();
    void onSessionEnded(quint64 serial);
    // Waits for the session's threads (at once when it has ended), keeps
    // its figures and lets go of it.
    void releaseSession();

    Encoder *m_encoder = nullptr;
    QPointer<AbstractImageGrabber> m_imageGrabber;
    QPointer<AbstractGrabber> m_audioGrabber;
    std::unique_ptr<media::RecordingSession> m_session;
    // Tells the end of the current session from that of one already let go.
    quint64 m_sessionSerial = 0;
    bool m_stopAsked = false;
    bool m_startPending = false;
    bool m_stopPending = false;
    bool m_paused = false;
    Statistics m_lastStatistics;
    bool m_lastFileKept = false;
    QString m_lastSoundWarning;
};
