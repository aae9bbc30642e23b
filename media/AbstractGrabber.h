#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ErrorSlot;
namespace media {
struct RecordingRequest;
}

// Base of every capture source. A grabber only describes its source: the
// recorder copies that description when a recording starts, and the
// recording runs on threads of its own without touching the grabber again,
// except to report through its error slot. error() is always emitted on the
// thread the grabber object lives in (the owner's), never on a capture thread.
class AbstractGrabber : public QObject
{
    Q_OBJECT
public:
    enum Error {
        NoError = 0,
        NoServerError, // no X display / no audio server reachable
        DeviceError, // the device or area cannot be opened
        ReadError, // capture failed while running
        InvalidSettingsError,
    };
    Q_ENUM(Error)

    explicit AbstractGrabber(QObject *parent = nullptr);
    ~AbstractGrabber() override;

    Error lastError() const;
    // Human-readable, with the system's own reason where there is one.
    QString errorString() const;
    // Where the recording reports this source's failures (an Error as the
    // code), from any thread; error() follows on the owner's thread.
    const std::shared_ptr<ErrorSlot> &errorSlot() const;

    // Adds this grabber's sound to a recording's request; false, with the
    // reason, for a grabber that records no sound.
    virtual bool addSound(media::RecordingRequest *request, QString *why) const;

signals:
    void error(AbstractGrabber::Error error);

private:
    std::shared_ptr<ErrorSlot> m_errors;
};
