#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

class Recorder;
namespace media {
class RecordingSession;
}

// Base of every capture source. A grabber runs on a thread of its own between
// Recorder::start() and Recorder::stop(); error() is always emitted on the
// thread the grabber object lives in (the owner's), never on the capture thread.
class AbstractGrabber : public QObject
{
    Q_OBJECT
public:
    enum Error {
        NoError = 0,
        NoServerError,     // no X display / no audio server reachable
        DeviceError,       // the device or area cannot be opened
        ReadError,         // capture failed while running
        InvalidSettingsError,
    };
    Q_ENUM(Error)

    explicit AbstractGrabber(QObject *parent = nullptr);
    ~AbstractGrabber() override;

    Error lastError() const;
    // Human-readable, with the system's own reason where there is one.
    QString errorString() const;

signals:
    void error(AbstractGrabber::Error error);

protected:
    // Thread-safe: may be called from the capture thread; the signal is
    // queued to the owner's thread.
    void reportError(Error code, const QString &text);
    void clearError();

private:
    friend class Recorder;
    friend class media::RecordingSession;

    mutable QMutex m_errorMutex;
    Error m_error = NoError;
    QString m_errorString;
    // The recorder whose recording uses this grabber, if one runs: a grabber
    // deleted mid-recording stops it first, so no thread is left using it.
    QPointer<Recorder> m_activeRecorder;
};
