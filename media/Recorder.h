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
// recording (a killed recording plays up to its last second or so); stop()
// rewrites it as an ordinary MP4 with the index in front, without
// re-encoding, through a hidden file beside it that replaces it.
class Recorder : public QObject
{
    Q_OBJECT
public:
    struct Statistics {
        qint64 framesCaptured = 0;  // grabs taken from the screen
        qint64 framesUnchanged = 0; // ticks that showed nothing new: no frame written
        qint64 framesRepeated = 0;  // constant rate only: a grab came late, the previous picture was written again
        qint64 framesSkipped = 0;   // a grab came early or the queue was full: dropped
        qint64 framesWritten = 0;   // frames in the file
        qint64 audioSamplesWritten = 0;
        qint64 silenceSamplesInserted = 0;
        // When the picture's time 0 was, in milliseconds of the system's
        // monotonic clock (CLOCK_MONOTONIC): lets a script line its own
        // events up with the file.
        qint64 startedAtMs = 0;
        qint64 stoppedAtMs = 0; // when the stop was asked for, same clock
    };

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    Encoder *encoder() const;
    void setImageGrabber(AbstractImageGrabber *grabber);
    void setAudioGrabber(AbstractGrabber *grabber);

    bool isRecording() const;
    Statistics statistics() const;
    // True when the last recording reported an error at its end yet left a
    // complete, playable file at the encoder's path (in its crash-safe
    // fragmented form): the owner may still offer it to the user.
    bool fileKept() const;

public slots:
    // Returns at once; failures arrive through the encoder's or grabbers' error().
    void start();
    // Returns when the file is complete, playable and indexed at the front.
    void stop();

private:
    Encoder *m_encoder = nullptr;
    QPointer<AbstractImageGrabber> m_imageGrabber;
    QPointer<AbstractGrabber> m_audioGrabber;
    std::unique_ptr<media::RecordingSession> m_session;
    Statistics m_lastStatistics;
    bool m_lastFileKept = false;
};
