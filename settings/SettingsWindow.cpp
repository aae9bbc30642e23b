/*
 * Top-level settings window holding one tab per page: general, upload service, recording and
 * sound, in that order. Each page's window title becomes its tab's text, and later title changes
 * update that tab. Pages therefore retranslate their own tab labels.
 */
#include "SettingsWindow.h"

#include "RecordingPage.h"
#include "ResourcePaths.h"
#include "ServicePage.h"
#include "SoundSettingsPane.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Room for the longest label and reason in the three languages without the
// window growing when the language changes (px).
constexpr int kMinimumWidthPx = 560;
} // namespace

SettingsWindow::SettingsWindow()
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowIcon(QIcon(ResourcePaths::windowIcon()));
    setMinimumWidth(kMinimumWidthPx);
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("SettingsPages"));
    layout->addWidget(pages);

    generalPage = new GeneralPage(this);
    addPage(generalPage);
    addPage(new ServicePage(this));
    addPage(new RecordingPage(this));
    addPage(new SoundSettingsPane(this));
    retranslate();
}

void SettingsWindow::addPage(QWidget* page)
{
    pages->addTab(page, page->windowTitle());
    // The index is looked up on each change, so tabs may move without a label landing on the wrong
    // tab.
    connect(page, &QWidget::windowTitleChanged, this,
            [this, page](const QString& title) { pages->setTabText(pages->indexOf(page), title); });
}

void SettingsWindow::present()
{
    show();
    // raise and activateWindow bring an already open window to the front, which show alone does
    // not.
    raise();
    activateWindow();
}

void SettingsWindow::retranslate() { setWindowTitle(tr("%1 settings").arg(QCoreApplication::applicationName())); }

void SettingsWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
