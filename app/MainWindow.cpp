/*
 * Builds and tears down the tray controller and keeps its settings. The constructor's order
 * matters: first-run defaults come before the record-button setting is read, and the upload parts
 * make the popup that the tray icon's retranslate writes to. The language actions exist before the
 * language setting is read. The history connection is made before stored records load. The
 * destructor saves the history and the language, then deletes the capture overlay.
 */
#include "MainWindow.h"

#include "CropCtrl.h"
#include "CurrentLanguage.h"
#include "HistoryManager.h"
#include "PopupNotify.h"
#include "ProgressWidget.h"
#include "ResourcePaths.h"
#include "ServiceAddress.h"

#include <QCloseEvent>
#include <QEvent>
#include <QIcon>

namespace {
const QString firstKey = QStringLiteral("first");
const QString showSnapButtonKey = QStringLiteral("Show snap button");
const QString languageKey = QStringLiteral("Language");
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , trayIcon(this)
    , trayMenu(this)
{
    setWindowIcon(QIcon(ResourcePaths::windowIcon()));
    applyFirstRun();
    initGlobalKey();
    createUploadParts();
    createTrayIcon();
    if (settings.value(showSnapButtonKey, false).toBool())
        initSnapshotButton();
    readLanguageSetting();
    // Before the load, so the stored records reach the window the same way
    // as new uploads.
    connectHistoryWidget();
    HistoryManager::instance()->load();
}

MainWindow::~MainWindow()
{
    HistoryManager::instance()->save();
    settings.setValue(languageKey, currentLanguage);
    settings.sync();
    cropCtrl.reset();
}

void MainWindow::applyFirstRun()
{
    // A missing key counts as a first run; the stored false skips this later, so the record button
    // defaults to shown only once.
    if (!settings.value(firstKey, true).toBool())
        return;
    settings.setValue(firstKey, false);
    settings.setValue(showSnapButtonKey, true);
    settings.sync();
}

QString MainWindow::serviceUrl() { return configuredServiceUrl(settings); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    emit closed();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
