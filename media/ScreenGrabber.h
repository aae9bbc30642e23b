#pragma once

#include "AbstractImageGrabber.h"

#include <QRect>

// Grabs a rectangle of the X11 screen (global coordinates), pointer drawn in.
class ScreenGrabber : public AbstractImageGrabber
{
    Q_OBJECT
public:
    explicit ScreenGrabber(QObject *parent = nullptr);
    ~ScreenGrabber() override;

    QRect captureRect() const;
    void setCaptureRect(const QRect &rect);

    // Clicks are never highlighted today; the flag is kept for the caller's sake.
    bool drawClicks() const;
    void setDrawClicks(bool draw);

    // Whether the pointer is drawn into the picture (it is by default).
    bool drawPointer() const;
    void setDrawPointer(bool draw);

    // Every tick writes a frame, changed or not, for editors that need a
    // constant frame rate. Off by default: a tick that shows nothing new
    // writes no frame and the previous one lasts longer.
    bool constantFrameRate() const;
    void setConstantFrameRate(bool constant);

private:
    QRect m_captureRect;
    bool m_drawClicks = false;
    bool m_drawPointer = true;
    bool m_constantFrameRate = false;
};
