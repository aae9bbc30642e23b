#include "DesktopClipboard.h"

#include "FloatingWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>

DesktopClipboard::DesktopClipboard(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &DesktopClipboard::onFocusWindowChanged);
}

void DesktopClipboard::copy(const QString &link)
{
    if (!FloatingWindow::onWayland()) {
        pendingLink.clear();
        put(link);
        return;
    }
    // Qt's idea of the focused window lags behind the desktop's when a
    // focused window of ours has just closed (the finished panel, at the
    // upload click), so only a focus that arrives from now on counts.
    pendingLink = link;
    emit waitingForFocus(link);
}

void DesktopClipboard::onFocusWindowChanged(QWindow *window)
{
    if (!window || !hasPending())
        return;
    const QString link = pendingLink;
    pendingLink.clear();
    put(link);
}

void DesktopClipboard::put(const QString &link)
{
    QGuiApplication::clipboard()->setText(link, QClipboard::Clipboard);
    emit copied(link);
}
