// Tray icon and menu of MainWindow.
#include "MainWindow.h"

#include "HistoryManager.h"
#include "PopupNotify.h"
#include "ResourcePaths.h"
#include "ServiceAddress.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>

void MainWindow::createTrayIcon()
{
    trayMenu.setObjectName(QStringLiteral("TrayMenu"));

    recordAction = new QAction(&trayMenu);
    recordAction->setObjectName(QStringLiteral("RecordAction"));
    connect(recordAction, &QAction::triggered, this, &MainWindow::makeScreenshot);
    trayMenu.addAction(recordAction);

    showHideAction = new QAction(&trayMenu);
    showHideAction->setObjectName(QStringLiteral("ShowHideAction"));
    showHideAction->setCheckable(true);
    showHideAction->setChecked(settings.value(QStringLiteral("Show snap button"), false).toBool());
    connect(showHideAction, &QAction::triggered, this, &MainWindow::onShowHideSnapButton);

    // Enabled or not on every right click, by whether the history holds records.
    historyAction = new QAction(&trayMenu);
    historyAction->setObjectName(QStringLiteral("HistoryAction"));
    connect(historyAction, &QAction::triggered, this, &MainWindow::openHistory);
    trayMenu.addAction(historyAction);

    trayMenu.addAction(showHideAction);

    createSettingsEntry();
    createLanguageMenu();

    faqAction = new QAction(&trayMenu);
    faqAction->setObjectName(QStringLiteral("FaqAction"));
    connect(faqAction, &QAction::triggered, this, &MainWindow::onAbout);
    trayMenu.addAction(faqAction);

    closeAction = new QAction(&trayMenu);
    closeAction->setObjectName(QStringLiteral("CloseAction"));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    trayMenu.addAction(closeAction);

    connect(&trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::onSystemTrayActivated);
    trayIcon.setIcon(QIcon(ResourcePaths::windowIcon()));
    trayIcon.setContextMenu(&trayMenu);

    // The source texts go in at once, so the menu is readable even when no
    // translation can be installed; an installed one replaces them through
    // the language-change event.
    retranslate();

    trayIcon.setVisible(true);
}

void MainWindow::retranslate()
{
    popup->setText(tr("Video link copied to clipboard"));
    recordAction->setText(tr("Record video"));
    showHideAction->setText(tr("Show/hide record button"));
    settingsAction->setText(tr("Settings..."));
    historyAction->setText(tr("History"));
    languagesMenu->setTitle(tr("Languages"));
    faqAction->setText(tr("FAQ"));
    closeAction->setText(tr("Close"));
    trayIcon.setToolTip(trayToolTip());
}

int MainWindow::historyCount() const { return HistoryManager::instance()->count(); }

void MainWindow::onSystemTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        refreshHistoryEntry();
        break;
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::MiddleClick:
        makeScreenshot();
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void MainWindow::onAbout()
{
    // A browser that cannot be started has nothing to tell the user that the
    // missing page does not already show.
    QDesktopServices::openUrl(faqUrl(serviceUrl()));
}
