/*
 * Puts a window full screen on the screen holding the monitor's centre, or on the given geometry
 * when no screen holds it.
 */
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
    window->showFullScreen();
}
