#include "AbstractImageGrabber.h"

AbstractImageGrabber::AbstractImageGrabber(QObject *parent)
    : AbstractGrabber(parent)
{
}

AbstractImageGrabber::~AbstractImageGrabber() = default;

int AbstractImageGrabber::latency() const { return m_latencyMs; }

// Read when a recording starts; a change applies to the next recording.
void AbstractImageGrabber::setLatency(int ms) { m_latencyMs = ms; }
