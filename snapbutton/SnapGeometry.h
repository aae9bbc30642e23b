#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The record button's rules without any widget, so tables can drive them:
// which edge a released button docks at, where its slide ends, and where the
// window and its image rest fully shown and half hidden. Rectangles are
// QRects (right = left + width - 1); divisions by 2 truncate.
namespace SnapGeometry {

// The image shown, which is also the button's state. The docked sides come
// with a pressed twin of the same size.
enum State {
    NoState = 0,
    Top = 1,
    TopPressed = 2,
    Right = 3,
    RightPressed = 4,
    Bottom = 5,
    BottomPressed = 6,
    Left = 7,
    LeftPressed = 8,
    Moving = 9,
};

// Where a released button goes.
enum Edge {
    EdgeTop = 0,
    EdgeLeft = 1,
    EdgeRight = 2,
    EdgeBottom = 3,
};

// Top <-> TopPressed and so on for the four sides; any other state gives
// Moving.
State pressedTwin(State s);
// Two images of the same side (a state and its pressed twin).
bool arePressedTwins(State a, State b);
// The docked state of an edge.
State dockedState(Edge e);

// How a docked side hides half of itself: at the top and the left the window
// keeps its place and the image slides out of it; at the right and the
// bottom the window itself slides over the screen's edge. Moving and NoState
// hide nothing of their own.
enum HideMethod { HideNothing, SlideImage, SlideWindow };
HideMethod hideMethod(State s);

// Size of the window when half hidden: half the image across the edge, all
// of it along the edge. Moving and NoState keep `previous`.
QSize halfHiddenSize(State s, QSize image, QSize previous);

// Inside or on the border of the triangle (a, b, c), the vertices in the
// order that makes all three cross products non-negative in screen
// coordinates (y grows downward).
bool pointInTriangle(QPoint p, QPoint a, QPoint b, QPoint c);

// The edge for a button centred at `centre` on `screen`: a centre on the
// screen's first or last column or row takes that edge (left, right, bottom,
// top in that order); otherwise the screen's two diagonals decide. A centre
// off the screen goes to the top.
Edge nearestEdge(QPoint centre, const QRect& screen);

// Where the docking slide ends, for a window now at `pos` that is
// `currentWidth` wide, docking with an image of size `image` inside the
// `available` area (the screen without its panels). The position is first
// kept within [left, right - w] and [top, bottom - h].
QPoint edgePosition(Edge e, QPoint pos, const QRect& available, QSize image, int currentWidth);

// Where the docked image comes to rest once the slide has ended at `slideEnd`:
// flush with the available area's top or left; the right and bottom slides
// already end flush.
QPoint dockedPosition(State s, QPoint slideEnd, const QRect& available);

// The two ends of the half-hiding slide for a window resting fully shown at
// `normalPos`.
struct Resting {
    QPoint normalPos; // the window, fully shown
    QPoint minimizedPos; // the window, half hidden
    QPoint labelNormalPos; // the image inside the window, fully shown
    QPoint labelMinimizedPos; // the image inside the window, half hidden
};
Resting restingGeometry(State s, QPoint normalPos, QSize image, QSize halfHidden);

} // namespace SnapGeometry
