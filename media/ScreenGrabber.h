#pragma once

#include "AbstractImageGrabber.h"

#include <QRect>

#include <memory>

namespace media {
class PipeWireStream;
}

// Grabs a rectangle of the X11 screen (global coordinates), pointer drawn in.
class ScreenGrabber : public AbstractImageGrabber
{
    Q_OBJECT
public:
    explicit ScreenGrabber(QObject *parent = nullptr);
    ~ScreenGrabber() override;

    QRect captureRect() const;
    void setCaptureRect(const QRect &rect);

    // Whether a fading ring marks each press of the left or right button
    // (off by default). X11 only; the portal's pictures never show them.
    bool drawClicks() const;
    void setDrawClicks(bool draw);

    // Whether the pointer is drawn into the picture (it is by default).
    bool drawPointer() const;
    void setDrawPointer(bool draw);

    // Records from a monitor the desktop portal shares (Wayland) instead of
    // the X server: `stream` shows the monitor at `monitorGeometry`, in the
    // same global logical coordinates as the capture rectangle, which must
    // lie on it. A null stream goes back to X11.
    void setPortalSource(std::shared_ptr<media::PipeWireStream> stream, const QRect &monitorGeometry);
    std::shared_ptr<media::PipeWireStream> portalStream() const;
    QRect portalMonitor() const;

    // Every tick writes a frame, changed or not, for editors that need a
    // constant frame rate. Off by default: a tick that shows nothing new
    // writes no frame and the previous one lasts longer.
    bool constantFrameRate() const;
    void setConstantFrameRate(bool constant);

    bool addPicture(media::RecordingRequest *request, QString *why) const override;

private:
    std::shared_ptr<media::PipeWireStream> m_portalStream;
    QRect m_portalMonitor;
    QRect m_captureRect;
    bool m_drawClicks = false;
    bool m_drawPointer = true;
    bool m_constantFrameRate = false;
};
