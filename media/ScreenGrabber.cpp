/*
 * Holds the screen-capture choices (area, pointer, click rings, constant rate, and an optional
 * portal stream with its monitor) as plain fields. When a recording is requested, it copies them
 * into the request. The setters only store values and check nothing.
 */
#include "ScreenGrabber.h"

#include "RecordingRequest.h"

ScreenGrabber::ScreenGrabber(QObject *parent)
    : AbstractImageGrabber(parent)
{
}

ScreenGrabber::~ScreenGrabber() = default;

QRect ScreenGrabber::captureRect() const { return m_captureRect; }
void ScreenGrabber::setCaptureRect(const QRect &rect) { m_captureRect = rect; }
bool ScreenGrabber::drawClicks() const { return m_drawClicks; }
void ScreenGrabber::setDrawClicks(bool draw) { m_drawClicks = draw; }
bool ScreenGrabber::drawPointer() const { return m_drawPointer; }
void ScreenGrabber::setDrawPointer(bool draw) { m_drawPointer = draw; }

void ScreenGrabber::setPortalSource(std::shared_ptr<media::PipeWireStream> stream, const QRect &monitorGeometry)
{
    m_portalStream = std::move(stream);
    m_portalMonitor = monitorGeometry;
}
std::shared_ptr<media::PipeWireStream> ScreenGrabber::portalStream() const { return m_portalStream; }
QRect ScreenGrabber::portalMonitor() const { return m_portalMonitor; }
bool ScreenGrabber::constantFrameRate() const { return m_constantFrameRate; }
void ScreenGrabber::setConstantFrameRate(bool constant) { m_constantFrameRate = constant; }

// Always succeeds and never touches the reason. The stream is a shared pointer, so afterwards the
// request and this grabber share ownership of the same portal stream.
bool ScreenGrabber::addPicture(media::RecordingRequest *request, QString *) const
{
    request->captureRect = m_captureRect;
    request->screen.drawPointer = m_drawPointer;
    request->screen.drawClicks = m_drawClicks;
    request->constantRate = m_constantFrameRate;
    request->screen.portalStream = m_portalStream;
    request->screen.portalMonitor = m_portalMonitor;
    return true;
}
