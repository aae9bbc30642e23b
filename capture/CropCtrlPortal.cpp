// The screens through the desktop portal, where X11 grabs cannot see them
// (Wayland): the portal shares every monitor as a PipeWire stream, the frozen
// picture is each stream's first frame (exactly the pixels that will be
// recorded), and the recording takes the stream of the monitor that holds
// the area.
#include "CropCtrl.h"

#include "PipeWireStream.h"
#include "PortalGeometry.h"
#include "PortalScreen.h"
#include "ScreenGrabber.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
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
    repaint();
    showHintAtCursor();
    screenshot = portalScreenshot();
    QWidget::show();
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

QPixmap CropCtrl::portalScreenshot() const
{
    if (!portalScreen)
        return QPixmap();
    QRect desktop;
    for (const media::PortalScreen::Monitor &m : portalScreen->monitors())
        desktop |= m.geometry;
    QPixmap shot(desktop.size());
    shot.fill(Qt::black);
    QPainter painter(&shot);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A scaled monitor's picture has more pixels than its logical size.
    for (const media::PortalScreen::Monitor &m : portalScreen->monitors())
        painter.drawImage(m.geometry.translated(-desktop.topLeft()), m.firstFrame);
    return shot;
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

void CropCtrl::closePortal()
{
    if (!portalScreen)
        return;
    screenGrabber->setPortalSource(nullptr, QRect());
    portalScreen->close();
    portalScreen->deleteLater();
    portalScreen = nullptr;
}
