// The floating record button as seen from the tray controller (first
// placement, showing and hiding it from either menu, keeping it out of the
// way of the capture overlay) and the global Print Screen key.
#include "MainWindow.h"

#include "GlobalKey.h"
#include "Placement.h"

#include <QAction>
#include <QCoreApplication>
#include <QScreen>

namespace {
const QString showSnapButtonKey = QStringLiteral("Show snap button");
} // namespace

void MainWindow::initSnapshotButton()
{
    snapshotButtonReady = true;
    connect(&snapshotButton, &SnapshotButton::clicked, this, &MainWindow::makeScreenshot);
    connect(&snapshotButton, &SnapshotButton::onShowHide, this, &MainWindow::onShowHideFromSnapButton);

    // The moving image at its start point before the window is mapped, so
    // it never shows at another size or place; then the slide to the right.
    const QScreen* trayScreen = screen();
    const QRect available = trayScreen ? trayScreen->availableGeometry() : QRect();
    snapshotButton.setState(SnapGeometry::Moving);
    snapshotButton.placeAt(Placement::snapshotButtonStart(available, snapshotButton.size()));
    snapshotButton.show();
    snapshotButton.dockToEdge(true);
}

void MainWindow::onShowHideSnapButton(bool checked)
{
    settings.setValue(showSnapButtonKey, checked);
    settings.sync();
    if (!checked) {
        snapshotButton.hide();
        keepAWayIn();
        return;
    }
    if (!snapshotButtonReady)
        initSnapshotButton();
    snapshotButton.show();
}

void MainWindow::onShowHideFromSnapButton(bool checked)
{
    // setChecked does not trigger the action, so this does not come back.
    showHideAction->setChecked(checked);
    onShowHideSnapButton(checked);
}

void MainWindow::onCropControlClosed()
{
    if (!settings.value(showSnapButtonKey, true).toBool()) {
        keepAWayIn();
        return;
    }
    if (snapshotButtonReady)
        snapshotButton.comeBack();
    else
        initSnapshotButton();
}

void MainWindow::initGlobalKey()
{
    globalKey = std::make_unique<GlobalKey>(GlobalKey::printScreen);
    connect(globalKey.get(), &GlobalKey::pressed, this, &MainWindow::onGlobalKeyPressed);
    switch (globalKey->grabResult()) {
    case GlobalKey::TakenByOtherClient:
        qWarning("Vidlark: another program holds the Print Screen key; start recordings from the tray icon or the "
                 "record button.");
        break;
    case GlobalKey::UnknownKey:
        qWarning(
            "Vidlark: the keyboard has no Print Screen key; start recordings from the tray icon or the record button.");
        break;
    case GlobalKey::Grabbed:
    case GlobalKey::NoX11:
        break;
    }
}

void MainWindow::onGlobalKeyPressed(quint32 vkCode)
{
    if (vkCode == GlobalKey::printScreen)
        makeScreenshot();
}

// The tray icon's tooltip names the program and, while the key is ours,
// tells the user that Print Screen starts a recording too.
QString MainWindow::trayToolTip() const
{
    const QString name = QCoreApplication::applicationName();
    if (!globalKey || !globalKey->active())
        return name;
    return name + QLatin1Char('\n') + tr("use PrintScreen button");
}
