// The screens through the desktop portal, where X11 grabs cannot see them
// (Wayland): the portal shares every monitor as a PipeWire stream, the frozen
// picture is each stream's first frame (exactly the pixels that will be
// recorded), and the recording takes the stream of the monitor that holds
// the area. Windows cannot be placed across monitors there, so the overlay
// covers one monitor at a time and the others show panes.
#include "CropCtrl.h"

#include "FullScreenOn.h"
#include "MonitorPane.h"
#include "PipeWireStream.h"
#include "PortalGeometry.h"
#include "PortalScreen.h"
#include "ScreenGrabber.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

void CropCtrl::openThroughPortal()
{
    if (portalScreen)
        return; // already asking
    sharingEnded = false;
    portalScreen = new media::PortalScreen(this);
    connect(portalScreen, &media::PortalScreen::ready, this, &CropCtrl::onPortalReady);
    connect(portalScreen, &media::PortalScreen::failed, this, &CropCtrl::onPortalFailed);
    connect(portalScreen, &media::PortalScreen::ended, this, [this] {
        // The recording stops by itself through its grabber; the file it
        // leaves is complete and stays on offer.
        sharingEnded = state == CropRecording;
    });
    portalScreen->start();
}

void CropCtrl::onPortalReady()
{
    buildMonitorPanes();
    showOnMonitor(firstMonitor());
}

void CropCtrl::onPortalFailed(const QString &message)
{
    const bool recording = state == CropRecording;
    closePortal();
    if (recording)
        return; // the recording's own error says it
    QMessageBox::warning(nullptr, tr("Screen recording"), message, QMessageBox::Ok);
    emit closed();
}

QPixmap CropCtrl::monitorPicture(int index) const
{
    // Drawn over the monitor's logical size: a scaled monitor's picture has
    // more pixels than that, and keeps them on a scaled overlay.
    return QPixmap::fromImage(portalScreen->monitors().at(index).firstFrame);
}

int CropCtrl::firstMonitor() const
{
    QVector<QRect> geometries;
    for (const media::PortalScreen::Monitor &m : portalScreen->monitors())
        geometries.append(m.geometry);
    const QScreen *primary = QGuiApplication::primaryScreen();
    const int index = primary ? media::monitorHolding(primary->geometry(), geometries) : -1;
    return index < 0 ? 0 : index;
}

void CropCtrl::buildMonitorPanes()
{
    monitorPanes.clear();
    const int count = portalScreen->monitors().size();
    for (int i = 0; i < count; ++i) {
        auto pane = std::make_unique<MonitorPane>(monitorPicture(i), dimColor);
        pane->setWindowIcon(windowIcon());
        connect(pane.get(), &MonitorPane::chosen, this, [this, i] { showOnMonitor(i); });
        connect(pane.get(), &MonitorPane::escaped, this, &QWidget::close);
        monitorPanes.push_back(std::move(pane));
    }
}

void CropCtrl::showOnMonitor(int index)
{
    if (!portalScreen || index < 0 || index >= portalScreen->monitors().size())
        return;
    const QVector<media::PortalScreen::Monitor> monitors = portalScreen->monitors();
    // A visible window keeps its monitor on Wayland: the overlay leaves and
    // comes back on the chosen one.
    if (isVisible())
        QWidget::hide();
    clear();
    activeMonitor = index;
    overlayOrigin = monitors.at(index).geometry.topLeft();
    screenshot = monitorPicture(index);
    for (int i = 0; i < int(monitorPanes.size()); ++i) {
        if (i == index)
            monitorPanes[i]->hide();
        else if (!monitorPanes[i]->isVisible())
            showFullScreenOn(monitorPanes[i].get(), monitors.at(i).geometry);
    }
    showFullScreenOn(this, monitors.at(index).geometry);
    activateWindow();
    // A Wayland client learns where the pointer is only from events on its
    // own windows: the hint appears at the pointer with the first move.
}

void CropCtrl::discardPicturesWithOverlay()
{
    if (!portalScreen)
        return;
    for (const media::PortalScreen::Monitor &monitor : portalScreen->monitors())
        if (monitor.stream)
            monitor.stream->discardStaleFrames();
}

void CropCtrl::hideMonitorPanes()
{
    for (const std::unique_ptr<MonitorPane> &pane : monitorPanes)
        pane->hide();
}

bool CropCtrl::preparePortalRecording(QRect *area, QSize *videoSize)
{
    if (!portalScreen)
        return false;
    const int index = portalScreen->monitorFor(*area);
    if (index < 0)
        return false;
    const media::PortalScreen::Monitor monitor = portalScreen->monitors().at(index);
    *area = area->intersected(monitor.geometry);
    const QRect crop = media::logicalToBufferCrop(area->translated(-monitor.geometry.topLeft()),
                                                  monitor.geometry.size(), monitor.firstFrame.size());
    if (crop.isEmpty())
        return false;
    *videoSize = crop.size();
    screenGrabber->setPortalSource(monitor.stream, monitor.geometry);
    return true;
}

QSize CropCtrl::portalRecordedSize(const QRect &area) const
{
    if (!portalScreen || activeMonitor < 0 || activeMonitor >= portalScreen->monitors().size())
        return {};
    const media::PortalScreen::Monitor monitor = portalScreen->monitors().at(activeMonitor);
    return media::logicalToBufferCrop(area, monitor.geometry.size(), monitor.firstFrame.size()).size();
}

void CropCtrl::closePortal()
{
    monitorPanes.clear();
    if (!portalScreen)
        return;
    screenGrabber->setPortalSource(nullptr, QRect());
    portalScreen->close();
    portalScreen->deleteLater();
    portalScreen = nullptr;
}
