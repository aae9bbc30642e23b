#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

class MonitorPane;
class QWidget;
class ScreenGrabber;
namespace media {
class PortalScreen;
}

// The screens through the desktop portal, where X11 grabs cannot see them
// (Wayland): the portal shares every monitor as a stream, the frozen picture
// is each stream's first frame (exactly the pixels that will be recorded),
// and the recording takes the stream of the monitor that holds the area.
// Windows cannot be placed across monitors there, so the overlay covers one
// monitor at a time and every other one shows a pane that brings the
// overlay over when pressed.
class MonitorPanes : public QObject
{
    Q_OBJECT
public:
    // `overlay` is moved from monitor to monitor; `grabber` records from the
    // chosen stream. Neither is owned. The panes dim their pictures as the
    // overlay dims its own.
    MonitorPanes(QWidget *overlay, ScreenGrabber *grabber, const QColor &dim);
    ~MonitorPanes() override;

    // Asks the portal for the screens; the overlay shows once their first
    // pictures are there, or failed() says why it cannot.
    void open();
    // Ends the sharing and takes the panes down.
    void close();
    void hidePanes();
    // Pictures the streams hold or still deliver may show the overlay that
    // was just hidden: recordings wait for newer ones.
    void discardPicturesWithOverlay();

    // Global logical position of the overlay's top left: its coordinates
    // plus this are the desktop's.
    QPoint overlayOrigin() const { return origin; }
    // The size `area` (the overlay's coordinates) records at: the monitor's
    // picture has its own pixels, which at a fractional scale are not Qt's
    // device pixels.
    QSize recordedSize(const QRect &area) const;
    // Keeps the area (global logical coordinates) on one monitor and points
    // the grabber at its stream; `videoSize` is the area in the stream's
    // pixels. False: no monitor.
    bool prepareRecording(QRect *area, QSize *videoSize);

signals:
    // The overlay is about to show on a monitor whose frozen picture this is.
    void monitorChosen(const QPixmap &picture);
    void failed(const QString &message);
    // The desktop ended the sharing.
    void sharingEnded();
    // Escape on a pane.
    void escaped();

private:
    void onPortalReady();
    void onPortalFailed(const QString &message);
    // A monitor's first picture, to be drawn over its logical size.
    QPixmap monitorPicture(int index) const;
    // The monitor the overlay opens on: the primary screen's.
    int firstMonitor() const;
    void buildPanes();
    void showOnMonitor(int index);

    QWidget *overlay;
    ScreenGrabber *grabber;
    QColor dim;
    media::PortalScreen *portalScreen = nullptr; // while the portal shares the screens
    std::vector<std::unique_ptr<MonitorPane>> panes; // one per monitor
    int activeMonitor = -1;
    QPoint origin;
};
