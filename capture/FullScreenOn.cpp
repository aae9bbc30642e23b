#include "FullScreenOn.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void showFullScreenOn(QWidget *window, const QRect &monitor)
{
    QScreen *screen = QGuiApplication::screenAt(monitor.center());
    if (screen)
        window->setScreen(screen);
    window->setGeometry(screen ? screen->geometry() : monitor);
    // Not showFullScreen(), which also takes the keyboard: the stage over a
    // recording must leave it to the window the user works in.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    window->setVisible(true);
}
