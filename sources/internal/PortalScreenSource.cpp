/*
 * Adapts PortalCapture to the ScreenSource interface. It turns global logical rectangles into
 * monitor-local ones, and turns each grab's new-or-repeat answer into a ScreenChange. pixels,
 * stride and size forward to the capture and so need a successful open first.
 */
#include "PortalScreenSource.h"

#include "PortalCapture.h"

namespace media {

PortalScreenSource::PortalScreenSource(std::shared_ptr<PipeWireStream> stream, const QRect &monitor)
    : m_stream(std::move(stream))
    , m_monitor(monitor)
{
}

PortalScreenSource::~PortalScreenSource() = default;

bool PortalScreenSource::open(const QRect &rect, EngineError *error)
{
    // A monitor at 1920,0 and a rectangle at 2000,100 give 80,100 in the monitor's own
    // coordinates.
    m_capture = PortalCapture::open(m_stream, rect.translated(-m_monitor.topLeft()), m_monitor.size(), error);
    return m_capture != nullptr;
}

bool PortalScreenSource::grab(ScreenChange *change, EngineError *error)
{
    if (!m_capture->grab(error))
        return false;
    *change = m_capture->lastGrabWasNew() ? ScreenChange::everything() : ScreenChange::nothing();
    return true;
}

const uint8_t *PortalScreenSource::pixels() const { return m_capture->pixels(); }
int PortalScreenSource::stride() const { return m_capture->stride(); }
QSize PortalScreenSource::size() const { return m_capture->size(); }

} // namespace media
