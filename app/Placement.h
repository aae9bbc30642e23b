#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the tray controller puts the windows it shows near the taskbar, as
// pure rules on rectangles, so that every case can be driven from a table.
// Positions are window positions (the top-left corner of the frame) in global
// desktop coordinates; rectangles follow QRect (right = left + width - 1).
// Every division by 2 truncates toward zero, as C++ integer division does.
namespace Placement {

// The side of a screen that the taskbar (the panel holding the tray) docks
// to. Any other value means "on no edge": the history window is centred.
enum TaskbarEdge {
    EdgeLeft = 0,
    EdgeTop = 1,
    EdgeRight = 2,
    EdgeBottom = 3,
    EdgeNone = -1,
};

// One screen as the window system reports it: its whole area and the part
// left free by panels and docks.
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// The taskbar's edge on a screen, read from the side on which the available
// area is cut short of the screen. When panels cut more than one side, the
// panel holding the tray icon decides: the cut strip that contains the icon's
// centre wins; an icon in none of them gives the deepest cut. No cut side (or
// an available area that is not inside the screen) gives EdgeNone.
int taskbarEdge(const QRect& screen, const QRect& available, const QRect& trayIcon = QRect());

// The history window's position: it hugs the side of the available area that
// touches the taskbar and lines up with the tray icon's centre along that
// side, kept inside the area at both ends of that side (where the window is
// longer than the area, its left or top edge stays visible). Across the
// taskbar, a window taller than the area keeps its bottom inside for a top
// taskbar and its top inside for a bottom one. Any edge other than 0 to 3
// centres the window in the available area.
QPoint historyWidgetPosition(const QRect& trayIcon, const QRect& available, int edge, QSize window);

// The screen that holds a point: its index in `screens`, or 0 (the primary
// screen comes first) when the point lies on none of them. -1 for no screens.
int screenIndexAt(const QList<ScreenArea>& screens, QPoint point);

// The whole rule for the history window: the screen holding the tray icon's
// top-left corner, its taskbar edge and the position on its available area.
// A tray icon without geometry (no tray, or not yet embedded) has no centre
// to line up with, so the window is centred on the primary screen's free area
// instead of being pushed off the screen's left or top.
QPoint historyWidgetPosition(const QRect& trayIcon, const QList<ScreenArea>& screens, QSize window);

// Where the snapshot button starts before it slides to its edge: centred
// horizontally, its bottom just above the middle of the available height,
// measured from the desktop's origin (not from the available area's corner).
QPoint snapshotButtonStart(const QRect& available, QSize button);

} // namespace Placement
