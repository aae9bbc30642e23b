#include "AbstractImageGrabber.h"

AbstractImageGrabber::AbstractImageGrabber(QObject *parent)
    : AbstractGrabber(parent)
{
}

AbstractImageGrabber::~AbstractImageGrabber() = default;

int AbstractImageGrabber::latency() const { return m_latencyMs; }

// Read when a recording starts; a change applies to the next recording.
void AbstractImageGrabber::setLatency(int ms) { m_latencyMs = ms; }

bool AbstractImageGrabber::addPicture(media::RecordingRequest *, QString *why) const
{
    *why = QStringLiteral("The image grabber is not a screen grabber; only the screen can be recorded.");
    return false;
}
