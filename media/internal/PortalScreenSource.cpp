/*
 * Serves a portal capture over a shared PipeWireStream as a screen source. open() creates the
 * capture for a rectangle given in the same coordinates as the monitor rectangle. grab() refreshes
 * the capture and reports whether it changed. The pixel, stride and size accessors read from the
 * capture, so they need a successful open() first.
 */
#include "PortalScreenSource.h"

#include "PortalCapture.h"

namespace media {

namespace {

// ReadError, and any code not listed, becomes Read.
EngineError::Kind kindOf(AbstractGrabber::Error code)
{
    switch (code) {
    case AbstractGrabber::NoError:
        return EngineError::None;
    case AbstractGrabber::NoServerError:
        return EngineError::NoServer;
    case AbstractGrabber::DeviceError:
        return EngineError::Device;
    case AbstractGrabber::InvalidSettingsError:
        return EngineError::InvalidSettings;
    case AbstractGrabber::ReadError:
        break;
    }
    return EngineError::Read;
}

} // namespace

PortalScreenSource::PortalScreenSource(std::shared_ptr<PipeWireStream> stream, const QRect &monitor)
    : m_stream(std::move(stream))
    , m_monitor(monitor)
{
}

PortalScreenSource::~PortalScreenSource() = default;

bool PortalScreenSource::open(const QRect &rect, EngineError *error)
{
    PortalCapture::Failure f;
    // The capture works in the monitor's own coordinates and also gets the monitor's size. For
    // example, a rect at (2000, 100) on a monitor whose top-left is (1920, 0) becomes (80, 100).
    m_capture = PortalCapture::open(m_stream, rect.translated(-m_monitor.topLeft()), m_monitor.size(), &f);
    if (!m_capture) {
        *error = {kindOf(f.code), f.text};
        return false;
    }
    return true;
}

bool PortalScreenSource::grab(ScreenChange *change, EngineError *error)
{
    PortalCapture::Failure f;
    if (!m_capture->grab(&f)) {
        *error = {kindOf(f.code), f.text};
        return false;
    }
    *change = m_capture->lastGrabWasNew() ? ScreenChange::everything() : ScreenChange::nothing();
    return true;
}

const uint8_t *PortalScreenSource::pixels() const { return m_capture->pixels(); }
int PortalScreenSource::stride() const { return m_capture->stride(); }
QSize PortalScreenSource::size() const { return m_capture->size(); }

} // namespace media
