/*
 * Runs the portal session behind the one-monitor overlay. open() starts a PortalScreen; once it is
 * ready a pane is built for every monitor and the overlay shown on the primary screen's monitor.
 * showOnMonitor() moves the overlay here: it hides it, records the active monitor and its origin,
 * and shows every other monitor's pane. prepareRecording() and recordedSize() convert logical
 * areas into the stream's pixels through each monitor's first frame size. close() drops the panes,
 * detaches the grabber and ends the session, after which open() may start another.
 */
#include "MonitorPanes.h"

#include "FullScreenOn.h"
#include "MonitorPane.h"
#include "PipeWireStream.h"
#include "PortalGeometry.h"
#include "PortalScreen.h"
#include "PortalTokenSetting.h"
#include "ScreenGrabber.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

MonitorPanes::MonitorPanes(QWidget *overlay, ScreenGrabber *grabber, const QColor &dim)
    : QObject(overlay)
    , overlay(overlay)
    , grabber(grabber)
    , dim(dim)
{
}

MonitorPanes::~MonitorPanes() = default;

void MonitorPanes::open()
{
    if (portalScreen)
        return; // already asking
    portalScreen = new media::PortalScreen(std::make_shared<PortalTokenSetting>(), this);
    connect(portalScreen, &media::PortalScreen::ready, this, &MonitorPanes::onPortalReady);
    connect(portalScreen, &media::PortalScreen::failed, this, &MonitorPanes::onPortalFailed);
    // A recording stops by itself through its grabber; the file it leaves
    // is complete and stays on offer.
    connect(portalScreen, &media::PortalScreen::ended, this, &MonitorPanes::sharingEnded);
    portalScreen->start();
}

void MonitorPanes::onPortalReady()
{
    buildPanes();
    showOnMonitor(firstMonitor());
}

void MonitorPanes::onPortalFailed(const QString &message)
{
    // Closed before failed() goes out, so whoever handles it finds no session left.
    close();
    emit failed(message);
}

QPixmap MonitorPanes::monitorPicture(int index) const
{
    // Drawn over the monitor's logical size: a scaled monitor's picture has
    // more pixels than that, and keeps them on a scaled overlay.
    return QPixmap::fromImage(portalScreen->monitors().at(index).firstFrame);
}

int MonitorPanes::firstMonitor() const
{
    QVector<QRect> geometries;
    for (const media::PortalScreen::Monitor &m : portalScreen->monitors())
        geometries.append(m.geometry);
    const QScreen *primary = QGuiApplication::primaryScreen();
    const int index = primary ? media::monitorHolding(primary->geometry(), geometries) : -1;
    // No primary screen, or no monitor holding it, opens on the first monitor.
    return index < 0 ? 0 : index;
}

void MonitorPanes::buildPanes()
{
    // Cleared first, so a second ready replaces the panes rather than adding to them.
    panes.clear();
    const int count = portalScreen->monitors().size();
    for (int i = 0; i < count; ++i) {
        auto pane = std::make_unique<MonitorPane>(monitorPicture(i), dim);
        pane->setWindowIcon(overlay->windowIcon());
        // `i` is captured by value, so each pane brings the overlay to its own monitor.
        connect(pane.get(), &MonitorPane::chosen, this, [this, i] { showOnMonitor(i); });
        connect(pane.get(), &MonitorPane::escaped, this, &MonitorPanes::escaped);
        panes.push_back(std::move(pane));
    }
}

void MonitorPanes::showOnMonitor(int index)
{
    if (!portalScreen || index < 0 || index >= portalScreen->monitors().size())
        return;
    // One copy for the steps below, so every step sees the same list.
    const QVector<media::PortalScreen::Monitor> monitors = portalScreen->monitors();
    // A visible window keeps its monitor on Wayland: the overlay leaves and
    // comes back on the chosen one.
    if (overlay->isVisible())
        overlay->hide();
    activeMonitor = index;
    origin = monitors.at(index).geometry.topLeft();
    emit monitorChosen(monitorPicture(index));
    // The chosen monitor's pane is hidden because the overlay covers it; panes already up stay as
    // they are, so switching monitors leaves them alone.
    for (int i = 0; i < int(panes.size()); ++i) {
        if (i == index)
            panes[i]->hide();
        else if (!panes[i]->isVisible())
            showFullScreenOn(panes[i].get(), monitors.at(i).geometry);
    }
    showFullScreenOn(overlay, monitors.at(index).geometry);
    // Activated so keys such as Escape reach the overlay on its new monitor.
    overlay->activateWindow();
    // A Wayland client learns where the pointer is only from events on its
    // own windows: the hint appears at the pointer with the first move.
}

void MonitorPanes::discardPicturesWithOverlay()
{
    if (!portalScreen)
        return;
    for (const media::PortalScreen::Monitor &monitor : portalScreen->monitors())
        if (monitor.stream)
            monitor.stream->discardStaleFrames();
}

void MonitorPanes::hidePanes()
{
    for (const std::unique_ptr<MonitorPane> &pane : panes)
        pane->hide();
}

bool MonitorPanes::prepareRecording(QRect *area, QSize *videoSize)
{
    if (!portalScreen)
        return false;
    const int index = portalScreen->monitorFor(*area);
    if (index < 0)
        return false;
    const media::PortalScreen::Monitor monitor = portalScreen->monitors().at(index);
    *area = area->intersected(monitor.geometry);
    // Monitor-local coordinates are what the conversion takes, so the monitor's top left is taken
    // off first.
    const QRect crop = media::logicalToBufferCrop(area->translated(-monitor.geometry.topLeft()),
                                                  monitor.geometry.size(), monitor.firstFrame.size());
    if (crop.isEmpty())
        return false;
    *videoSize = crop.size();
    // The grabber is pointed at the stream only once the crop holds pixels.
    grabber->setPortalSource(monitor.stream, monitor.geometry);
    return true;
}

QSize MonitorPanes::recordedSize(const QRect &area) const
{
    if (!portalScreen || activeMonitor < 0 || activeMonitor >= portalScreen->monitors().size())
        return {};
    const media::PortalScreen::Monitor monitor = portalScreen->monitors().at(activeMonitor);
    // The overlay covers the active monitor from its top left, so its coordinates are already
    // monitor-local and need no shift.
    return media::logicalToBufferCrop(area, monitor.geometry.size(), monitor.firstFrame.size()).size();
}

void MonitorPanes::close()
{
    panes.clear();
    if (!portalScreen)
        return;
    // The grabber lets go of the stream before the session that feeds it ends.
    grabber->setPortalSource(nullptr, QRect());
    portalScreen->close();
    // Deleted later because close() can run inside the portal's own failed() signal.
    portalScreen->deleteLater();
    portalScreen = nullptr;
}
