// The capture overlay as seen from the tray controller: opening it, and what
// it hands back when it closes or when a recording is to be uploaded.
#include "MainWindow.h"

#include "CropCtrl.h"

#include <QGuiApplication>
#include <QScreen>

void MainWindow::makeScreenshot()
{
    if (!cropCtrl) {
        cropCtrl = std::make_unique<CropCtrl>(nullptr);
        connect(cropCtrl.get(), &CropCtrl::uploadRecording, this, &MainWindow::onRecordingUpload);
        connect(cropCtrl.get(), &CropCtrl::uploadRecordingAndShare, this, &MainWindow::onRecordingUploadAndShare);
        connect(cropCtrl.get(), &CropCtrl::closed, this, &MainWindow::onCropControlClosed);
    }
    // A double click also delivers a single click: the second request finds
    // the overlay open and leaves it alone. The same holds while a recording
    // runs or waits for its finished actions, when the overlay is hidden but
    // the area's panels are on screen.
    if (cropCtrl->isVisible() || cropCtrl->cropState() == CropRecording || cropCtrl->cropState() == CropFinished)
        return;

    if (snapshotButtonReady)
        snapshotButton.stepAside();
    // Not frozen into the overlay's picture nor recorded; it comes back when
    // the overlay closes if nothing else of the program is left to click.
    menuWindow.hide();
    cropCtrl->clear();
    // The overlay and the capture rectangle take the desktop's top-left
    // corner as (0, 0); only the size of all screens together counts.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize desktop = primary ? primary->virtualGeometry().size() : QSize();
    cropCtrl->setGeometry(QRect(QPoint(0, 0), desktop));
    cropCtrl->show();
}
