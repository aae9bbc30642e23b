#include "MenuWindow.h"

#include "ResourcePaths.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Wide enough for the longest entry in the three languages without the
// window changing its width when the language changes, in pixels.
constexpr int minimumWidthPx = 260;
// Entries touch like a menu's, with a small border around them, in pixels.
constexpr int borderPx = 4;
} // namespace

MenuWindow::MenuWindow()
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("MenuWindow"));
    // The program's name, untranslated like the tray icon's tooltip.
    setWindowTitle(QCoreApplication::applicationName());
    setWindowIcon(QIcon(ResourcePaths::windowIcon()));
    layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(borderPx, borderPx, borderPx, borderPx);
    layout->setSpacing(0);
}

void MenuWindow::setEntries(const QList<QAction*>& entries)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (QAction* action : entries) {
        auto* button = new QToolButton(this);
        button->setObjectName(action->objectName().isEmpty() ? QStringLiteral("MenuEntry")
                                                             : action->objectName() + QStringLiteral("Button"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setMinimumWidth(minimumWidthPx);
        button->setDefaultAction(action);
        // The submenu's entry pops the submenu up on a plain click.
        if (action->menu())
            button->setPopupMode(QToolButton::InstantPopup);
        layout->addWidget(button);
    }
}

void MenuWindow::present()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MenuWindow::showEvent(QShowEvent* event)
{
    emit aboutToShow();
    QWidget::showEvent(event);
}
