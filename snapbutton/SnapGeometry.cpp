/*
 * Pure geometry for the snap button. It maps states to their pressed twins and hide methods, and
 * picks the docking edge by testing which quarter of the screen holds the centre and which side of
 * that quarter's diagonal it lies on. Slide ends and resting positions are computed from QRect and
 * QSize values alone.
 */
#include "SnapGeometry.h"

#include <algorithm>

namespace SnapGeometry {

namespace {

// The z component of the 2D cross product; its sign tells on which side of v the vector u points.
int cross(QPoint u, QPoint v) { return u.x() * v.y() - u.y() * v.x(); }

bool isTopOrBottom(State s) { return s == Top || s == TopPressed || s == Bottom || s == BottomPressed; }

bool isLeftOrRight(State s) { return s == Left || s == LeftPressed || s == Right || s == RightPressed; }

} // namespace

State pressedTwin(State s)
{
    switch (s) {
    case Top:
        return TopPressed;
    case TopPressed:
        return Top;
    case Right:
        return RightPressed;
    case RightPressed:
        return Right;
    case Bottom:
        return BottomPressed;
    case BottomPressed:
        return Bottom;
    case Left:
        return LeftPressed;
    case LeftPressed:
        return Left;
    case NoState:
    case Moving:
        break;
    }
    // Also reached for a value outside the enum.
    return Moving;
}

// Both Moving checks are needed: pressedTwin(Moving) and pressedTwin(NoState) both give Moving, so
// without them (Moving, Moving) and (NoState, Moving) would count as twins.
bool arePressedTwins(State a, State b) { return a != Moving && b != Moving && pressedTwin(a) == b; }

State dockedState(Edge e)
{
    switch (e) {
    case EdgeTop:
        return Top;
    case EdgeLeft:
        return Left;
    case EdgeRight:
        return Right;
    case EdgeBottom:
        return Bottom;
    }
    // Reached only for a value outside the enum.
    return Top;
}

HideMethod hideMethod(State s)
{
    switch (s) {
    case Top:
    case TopPressed:
    case Left:
    case LeftPressed:
        return SlideImage;
    case Right:
    case RightPressed:
    case Bottom:
    case BottomPressed:
        return SlideWindow;
    case NoState:
    case Moving:
        break;
    }
    return HideNothing;
}

QSize halfHiddenSize(State s, QSize image, QSize previous)
{
    // Example: a 64x40 top image half hides to 64x20, and a 40x64 right image to 20x64.
    if (isTopOrBottom(s))
        return {image.width(), image.height() / 2};
    if (isLeftOrRight(s))
        return {image.width() / 2, image.height()};
    return previous;
}

bool pointInTriangle(QPoint p, QPoint a, QPoint b, QPoint c)
{
    // Each test pairs p minus a vertex with that edge reversed (a - b), so with y growing downward
    // a point inside or on an edge gives three non-negative values. Example: with vertices (0,0),
    // (99,0), (99,99), the point (50,10) gives 990, 4851 and 3960 and lies inside, while (10,50)
    // makes the third value -3960.
    return cross(p - a, a - b) >= 0 && cross(p - b, b - c) >= 0 && cross(p - c, c - a) >= 0;
}

Edge nearestEdge(QPoint c, const QRect& s)
{
    // A centre exactly on a border column or row is decided before the diagonals; a corner such as
    // (left, top) goes left because that test comes first.
    if (c.x() == s.left())
        return EdgeLeft;
    if (c.x() == s.right())
        return EdgeRight;
    if (c.y() == s.bottom())
        return EdgeBottom;
    if (c.y() == s.top())
        return EdgeTop;

    // Four quarters, tested in this order; each is cut by one diagonal of
    // the screen into the triangles of its two edges.
    const int hw = s.width() / 2;
    const int hh = s.height() / 2;
    // center() rounds down, so neighbouring quarters share the middle column and row, which goes
    // to the quarter tested first. Example: on a 1920-wide screen hw is 960 and m.x() is 959, so
    // q1 spans x 0..959 and q2 spans 959..1918; x 1919 was already taken by the right border test.
    const QPoint m = s.center();
    const QRect q1(s.left(), s.top(), hw, hh);
    const QRect q2(m.x(), s.top(), hw, hh);
    const QRect q3(s.left(), m.y(), hw, hh);
    const QRect q4(m.x(), m.y(), hw, hh);
    if (q1.contains(c))
        return pointInTriangle(c, q1.topLeft(), q1.topRight(), q1.bottomRight()) ? EdgeTop : EdgeLeft;
    if (q2.contains(c))
        return pointInTriangle(c, q2.topLeft(), q2.topRight(), q2.bottomLeft()) ? EdgeTop : EdgeRight;
    if (q3.contains(c))
        return pointInTriangle(c, q3.topLeft(), q3.topRight(), q3.bottomLeft()) ? EdgeLeft : EdgeBottom;
    if (q4.contains(c))
        return pointInTriangle(c, q4.topLeft(), q4.topRight(), q4.bottomRight()) ? EdgeRight : EdgeBottom;
    return EdgeTop;
}

QPoint edgePosition(Edge e, QPoint pos, const QRect& a, QSize image, int currentWidth)
{
    const int w = image.width();
    const int h = image.height();
    // Not std::clamp: with an area smaller than the image the lower bound wins.
    const int x = pos.x() < a.left() ? a.left() : std::min(pos.x(), a.right() - w);
    const int y = pos.y() < a.top() ? a.top() : std::min(pos.y(), a.bottom() - h);
    // Example: available area (0,0) 1920x1040, image 64x40, pos (1900,300): x = min(1900, 1855) =
    // 1855 and y = 300. EdgeRight gives (1856, 300), whose last column 1919 is flush with the
    // area; EdgeTop gives (1855, 20), half an image below the top, which dockedPosition() later
    // moves up.
    switch (e) {
    case EdgeTop:
        return {x, a.top() + h / 2};
    case EdgeLeft:
        return {a.left() + w - currentWidth / 2, y};
    case EdgeRight:
        return {a.right() - w + 1, y};
    case EdgeBottom:
        return {x, a.bottom() - h + 1};
    }
    return pos;
}

QPoint dockedPosition(State s, QPoint slideEnd, const QRect& a)
{
    if (s == Top)
        return {slideEnd.x(), a.top()};
    if (s == Left)
        return {a.left(), slideEnd.y()};
    return slideEnd;
}

Resting restingGeometry(State s, QPoint normalPos, QSize image, QSize halfHidden)
{
    // hidden is how far the half-hiding slide moves. Example: a 64x40 top image half hidden to
    // 64x20 gives (0,20), so the image slides to (0,-20) inside the shrinking window and its lower
    // half stays visible. A 40x64 right image gives (20,0), so the window moves 20 to the right
    // while the image stays at (0,0).
    const QPoint hidden(image.width() - halfHidden.width(), image.height() - halfHidden.height());
    Resting r {normalPos, normalPos, QPoint(0, 0), QPoint(0, 0)};
    switch (hideMethod(s)) {
    case SlideImage:
        r.labelMinimizedPos = -hidden;
        break;
    case SlideWindow:
        r.minimizedPos = normalPos + hidden;
        break;
    case HideNothing:
        break;
    }
    return r;
}

} // namespace SnapGeometry
