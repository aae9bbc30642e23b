#pragma once

#include <QObject>

class AbstractGrabber;
class AbstractImageGrabber;
class Encoder;

// Drives one recording: the image grabber (and, in VideoAudioMode, the audio
// grabber) feed the encoder on threads of their own. The same objects can
// record again after a stop or an error.
class Recorder : public QObject
{
    Q_OBJECT
public:
    struct Statistics {
        qint64 framesCaptured = 0;  // grabs taken from the screen
        qint64 framesRepeated = 0;  // a grab came late: the previous picture was written again
        qint64 framesSkipped = 0;   // a grab came early or the queue was full: dropped
        qint64 framesWritten = 0;   // frames in the file
        qint64 audioSamplesWritten = 0;
        qint64 silenceSamplesInserted = 0;
    };

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    Encoder *encoder() const;
    void setImageGrabber(AbstractImageGrabber *grabber);
    void setAudioGrabber(AbstractGrabber *grabber);

    bool isRecording() const;
    Statistics statistics() const;

public slots:
    // Returns at once; failures arrive through the encoder's or grabbers' error().
    void start();
    // Returns when the file is complete, playable and indexed at the front.
    void stop();
};
