#include "Placement.h"

#include <algorithm>
#include <array>

namespace Placement {

namespace {

// The strip of the screen that a panel on each edge takes from the available
// area, indexed by TaskbarEdge; empty where that side is not cut.
std::array<QRect, 4> cutStrips(const QRect& screen, const QRect& available)
{
    const int left = available.left() - screen.left();
    const int top = available.top() - screen.top();
    const int right = screen.right() - available.right();
    const int bottom = screen.bottom() - available.bottom();
    std::array<QRect, 4> strips;
    if (left > 0)
        strips[EdgeLeft] = QRect(screen.left(), screen.top(), left, screen.height());
    if (top > 0)
        strips[EdgeTop] = QRect(screen.left(), screen.top(), screen.width(), top);
    if (right > 0)
        strips[EdgeRight] = QRect(available.right() + 1, screen.top(), right, screen.height());
    if (bottom > 0)
        strips[EdgeBottom] = QRect(screen.left(), available.bottom() + 1, screen.width(), bottom);
    return strips;
}

// How far a strip reaches into the screen from its edge.
int depth(const QRect& strip, int edge)
{
    if (strip.isEmpty())
        return 0;
    return edge == EdgeLeft || edge == EdgeRight ? strip.width() : strip.height();
}

} // namespace

int taskbarEdge(const QRect& screen, const QRect& available, const QRect& trayIcon)
{
    if (!screen.isValid() || !available.isValid() || !screen.contains(available))
        return EdgeNone;
    const std::array<QRect, 4> strips = cutStrips(screen, available);
    if (trayIcon.isValid()) {
        for (int edge = EdgeLeft; edge <= EdgeBottom; ++edge) {
            if (strips[edge].contains(trayIcon.center()))
                return edge;
        }
    }
    int deepest = EdgeNone;
    int deepestDepth = 0;
    for (int edge = EdgeLeft; edge <= EdgeBottom; ++edge) {
        if (depth(strips[edge], edge) > deepestDepth) {
            deepest = edge;
            deepestDepth = depth(strips[edge], edge);
        }
    }
    return deepest;
}

QPoint historyWidgetPosition(const QRect& trayIcon, const QRect& available, int edge, QSize window)
{
    const int w = window.width();
    const int h = window.height();
    const QPoint t = trayIcon.center();
    const QRect& a = available;
    // Along the taskbar the window follows the icon's centre, capped at the
    // far end and then at the near end, so a tray at the left or top end of
    // its panel cannot push the title and the first rows off the screen.
    const int alongX = std::max(a.left(), std::min(t.x() - w / 2, a.right() - w));
    const int alongY = std::max(a.top(), std::min(t.y() - h / 2, a.bottom() - h));
    switch (edge) {
    case EdgeLeft:
        return {a.left(), alongY};
    case EdgeTop:
        return {alongX, std::min(a.top(), a.bottom() - h)};
    case EdgeRight:
        return {a.right() - w, alongY};
    case EdgeBottom:
        return {alongX, std::max(a.bottom() - h, a.top())};
    default:
        return {a.left() + a.width() / 2 - w / 2, a.top() + a.height() / 2 - h / 2};
    }
}

int screenIndexAt(const QList<ScreenArea>& screens, QPoint point)
{
    if (screens.isEmpty())
        return -1;
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i).geometry.contains(point))
            return i;
    }
    return 0;
}

QPoint historyWidgetPosition(const QRect& trayIcon, const QList<ScreenArea>& screens, QSize window)
{
    if (screens.isEmpty())
        return {};
    if (!trayIcon.isValid())
        return historyWidgetPosition(trayIcon, screens.first().available, EdgeNone, window);
    const ScreenArea& screen = screens.at(screenIndexAt(screens, trayIcon.topLeft()));
    const int edge = taskbarEdge(screen.geometry, screen.available, trayIcon);
    return historyWidgetPosition(trayIcon, screen.available, edge, window);
}

QPoint snapshotButtonStart(const QRect& available, QSize button)
{
    return {available.width() / 2 - button.width() / 2, available.height() / 2 - button.height()};
}

} // namespace Placement
