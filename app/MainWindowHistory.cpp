// The history window of MainWindow: opened from the tray menu next to the
// tray icon, on the side of the free area that touches the panel.
#include "MainWindow.h"

#include "HistoryManager.h"
#include "Placement.h"

#include <QGuiApplication>
#include <QScreen>

void MainWindow::openHistory()
{
    placeHistoryWidget();
    historyWidget.show();
    // Activated on purpose: the window closes itself when it loses activation.
    historyWidget.activateWindow();
}

void MainWindow::placeHistoryWidget()
{
    // Qt lists the primary screen first, which is where the window goes when
    // the tray icon is on no screen.
    QList<Placement::ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    const QRect trayGeometry = trayIcon.geometry();
    historyWidget.move(Placement::historyWidgetPosition(trayGeometry, screens, historyWidget.size()));
}

void MainWindow::connectHistoryWidget()
{
    connect(HistoryManager::instance(), &HistoryManager::itemAdded, &historyWidget, &HistoryWidget::addRecord);
}
