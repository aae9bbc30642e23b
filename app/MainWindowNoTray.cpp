// A way into the program where the desktop has no system tray (GNOME without
// an extension): the small main window with the tray menu's entries, which
// every start brings up, and the same entries on the record button's menu.
// Whatever the user hides, one of the two stays reachable.
#include "MainWindow.h"

#include "HistoryManager.h"

#include <QAction>

void MainWindow::offerWindowWithoutTray()
{
    if (trayless)
        return;
    trayless = true;
    const QList<QAction*> entries = trayMenu.actions();
    menuWindow.setEntries(entries);
    snapshotButton.setMenuEntries(entries, showHideAction);
    // With no tray icon to right-click, "History" is brought up to date
    // whenever one of the other two ways shows it.
    connect(&menuWindow, &MenuWindow::aboutToShow, this, &MainWindow::refreshHistoryEntry);
    connect(&snapshotButton, &SnapshotButton::menuAboutToShow, this, &MainWindow::refreshHistoryEntry);
    connect(HistoryManager::instance(), &HistoryManager::itemAdded, this, &MainWindow::refreshHistoryEntry);
    menuWindow.present();
}

void MainWindow::showWayIn()
{
    if (trayless)
        menuWindow.present();
}

// Where the record button has just left the screen for good (turned off, or
// not coming back after the overlay): without a tray, the window is all that
// is left to click.
void MainWindow::keepAWayIn()
{
    if (trayless)
        menuWindow.present();
}

void MainWindow::refreshHistoryEntry() { historyAction->setEnabled(historyCount() > 0); }
