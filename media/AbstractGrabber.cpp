/*
 * Keeps a grabber's error state in a shared ErrorSlot, whose callback turns a code back into an
 * Error and emits error(). The slot is detached when the grabber is destroyed.
 */
#include "AbstractGrabber.h"

#include "ErrorSlot.h"

AbstractGrabber::AbstractGrabber(QObject *parent)
    : QObject(parent)
    , m_errors(std::make_shared<ErrorSlot>(this, [this](int code) { emit error(Error(code)); }))
{
}

AbstractGrabber::~AbstractGrabber() { m_errors->detach(); }

AbstractGrabber::Error AbstractGrabber::lastError() const { return Error(m_errors->code()); }
QString AbstractGrabber::errorString() const { return m_errors->text(); }
const std::shared_ptr<ErrorSlot> &AbstractGrabber::errorSlot() const { return m_errors; }

// This is the base answer: it always fails with a fixed reason unless a subclass overrides it.
bool AbstractGrabber::addSound(media::RecordingRequest *, QString *why) const
{
    *why = QStringLiteral("The audio grabber is not a PulseAudio grabber; sound cannot be recorded.");
    return false;
}
