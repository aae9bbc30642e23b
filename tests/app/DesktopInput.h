#pragma once

// What a user does and sees in the test desktop, through xdotool, xprop and
// the X server's picture of the screen.
#include "DesktopSession.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

namespace DesktopInput {

inline void xdo(const QStringList& arguments) { DesktopSession::runTool("xdotool", arguments); }

inline QString xy(int v) { return QString::number(v); }

inline void moveTo(const QPoint& p) { xdo({"mousemove", xy(p.x()), xy(p.y())}); }

inline void clickAt(const QPoint& p, int button = 1)
{
    xdo({"mousemove", xy(p.x()), xy(p.y()), "sleep", "0.2", "click", xy(button)});
}

// A drag through `via` in small steps, as a hand would make it.
inline void drag(const QPoint& from, const QList<QPoint>& via)
{
    QStringList steps {"mousemove", xy(from.x()), xy(from.y()), "sleep", "0.3", "mousedown", "1", "sleep", "0.1"};
    for (const QPoint& p : via)
        steps << "mousemove" << xy(p.x()) << xy(p.y()) << "sleep"
              << "0.1";
    steps << "sleep"
          << "0.2"
          << "mouseup"
          << "1";
    xdo(steps);
}

// A drag in a few steps, as a hand would make it.
inline void dragFromTo(const QPoint& from, const QPoint& to)
{
    const QPoint mid = (from + to) / 2;
    xdo({"mousemove", xy(from.x()), xy(from.y()), "sleep",     "0.2",       "mousedown", "1",
         "sleep",     "0.1",        "mousemove",  xy(mid.x()), xy(mid.y()), "sleep",     "0.1",
         "mousemove", xy(to.x()),   xy(to.y()),   "sleep",     "0.2",       "mouseup",   "1"});
}

inline QImage screenImage() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The centre of the red dots within `band`, or a null point.
inline QPoint redDotIn(const QImage& image, const QRect& band)
{
    qint64 sx = 0, sy = 0, n = 0;
    const QRect inside = band & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 170 && c.green() < 90 && c.blue() < 90) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n < 20 ? QPoint() : QPoint(int(sx / n), int(sy / n));
}

// The window that has the keyboard focus, as xdotool reports it (decimal).
inline QString focusedWindow() { return DesktopSession::runTool("xdotool", {"getwindowfocus"}).trimmed(); }

inline QString activeWindow() { return DesktopSession::runTool("xdotool", {"getactivewindow"}).trimmed(); }

// The _NET_WM_STATE atoms of a window, as xprop prints them.
inline QString windowStates(const QString& id)
{
    return DesktopSession::runTool("xprop", {"-id", id, "_NET_WM_STATE"}).trimmed();
}

} // namespace DesktopInput
