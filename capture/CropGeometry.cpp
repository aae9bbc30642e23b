/*
 * Pure geometry for the crop overlay, with no state of its own: every function takes the
 * selection, the overlay size or monitor rectangles and returns a new rectangle, point or cursor.
 * The selection is drawn, moved and resized in logical overlay pixels, held at least minimumSpan
 * wide and kept one frameWidth short of the overlay's far edges so the dashed frame stays visible.
 * updateHandleRects builds the handle squares that hitHandle and hoverCursor then test; moveLimit
 * is computed once and fed to movedSelection. captureArea turns the logical selection into device
 * pixels for the grabber.
 */
#include "CropGeometry.h"

#include <algorithm>

namespace CropGeometry {

QPoint clampPoint(QPoint p, QSize overlay)
{
    int x = p.x();
    int y = p.y();
    // Only the near edges clamp at zero; the far limit allows for the frame.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    // Compared as doubles and truncated: the dashed frame, drawn one pixel
    // past the area, must stay on screen.
    const double maxX = overlay.width() - frameWidth;
    const double maxY = overlay.height() - frameWidth;
    if (x > maxX)
        x = static_cast<int>(maxX);
    if (y > maxY)
        y = static_cast<int>(maxY);
    return QPoint(x, y);
}

QRect drawnSelection(QPoint press, QPoint clampedCursor)
{
    // Example of a rightward drag: press x 10 and cursor x 35 give width 26; 26 % 4 is 2, so the
    // right edge moves to 33 and the width becomes 24.
    QRect r(press, clampedCursor);
    const QRect n = r.normalized();
    // Cut on the raw edges: an area drawn leftward or upward therefore ends
    // up right of (or below) the press point after the minimum below.
    r.setRight(r.right() - n.width() % 4);
    r.setBottom(r.bottom() - n.height() % 4);
    // A cursor one column left of the press makes a zero-width rectangle (right = left - 1); it is
    // widened before the minimum check.
    if (r.right() - r.left() + 1 == 0)
        r.setRight(r.left() + 3);
    if (r.bottom() - r.top() + 1 == 0)
        r.setBottom(r.top() + 3);
    // A leftward drag has a negative raw width here, so it also falls into this case and is
    // rebuilt from the press point.
    if (r.right() - r.left() + 1 <= minimumSpan + 1)
        r.setRight(r.left() + minimumSpan);
    if (r.bottom() - r.top() + 1 <= minimumSpan + 1)
        r.setBottom(r.top() + minimumSpan);
    return r;
}

QPoint moveLimit(const QRect &selection, QSize overlay)
{
    const int overlayRight = overlay.width() - 1;
    const int overlayBottom = overlay.height() - 1;
    // The largest top-left that still leaves one spare column and row: on a 1920-wide overlay a
    // 400-wide area can start at x 1519 at most, so its right edge is 1918.
    return QPoint(overlayRight - selection.right() + selection.left() - 1,
                  overlayBottom - selection.bottom() + selection.top() - 1);
}

QRect movedSelection(const QRect &selection, QPoint origin, QPoint limit, QPoint delta)
{
    int x = origin.x() + delta.x();
    int y = origin.y() + delta.y();
    // When the limit is negative (area wider than the overlay allows), max wins and the area stays
    // at 0.
    x = std::max(0, std::min(x, limit.x()));
    y = std::max(0, std::min(y, limit.y()));
    QRect r = selection;
    r.moveTo(x, y);
    return r;
}

int roundedOffset(int offset)
{
    // C++ division truncates toward zero, so the remainder carries the sign.
    return offset - offset % 4;
}

QRect resizedSelection(const QRect &live, const QRect &start, CropHandle handle, QPoint delta, QSize overlay)
{
    const int dx = roundedOffset(delta.x());
    const int dy = roundedOffset(delta.y());
    // The handle's position is taken from the area at press time and the whole rounded delta
    // added, so rounding does not build up over many mouse moves.
    const int midX = (start.left() + start.right()) / 2;
    const int midY = (start.top() + start.bottom()) / 2;

    QPoint target;
    switch (handle) {
    case HandleTopLeft:
        target = QPoint(start.left() + dx, start.top() + dy);
        break;
    case HandleTop:
        target = QPoint(midX + dx, start.top() + dy);
        break;
    case HandleTopRight:
        target = QPoint(start.right() + dx, start.top() + dy);
        break;
    case HandleRight:
        target = QPoint(start.right() + dx, midY + dy);
        break;
    case HandleBottomRight:
        target = QPoint(start.right() + dx, start.bottom() + dy);
        break;
    case HandleBottom:
        target = QPoint(midX + dx, start.bottom() + dy);
        break;
    case HandleBottomLeft:
        target = QPoint(start.left() + dx, start.bottom() + dy);
        break;
    case HandleLeft:
        target = QPoint(start.left() + dx, midY + dy);
        break;
    }
    // For the top and bottom handles the x of the target is clamped but never used, and likewise y
    // for the side handles.
    const QPoint p = clampPoint(target, overlay);

    QRect r = live;
    const bool movesLeft = handle == HandleTopLeft || handle == HandleBottomLeft || handle == HandleLeft;
    const bool movesRight = handle == HandleTopRight || handle == HandleRight || handle == HandleBottomRight;
    const bool movesTop = handle == HandleTopLeft || handle == HandleTop || handle == HandleTopRight;
    const bool movesBottom = handle == HandleBottomRight || handle == HandleBottom || handle == HandleBottomLeft;
    // Each moved edge stops minimumSpan from the opposite edge of the live area, so dragging past
    // it never flips the area.
    if (movesLeft)
        r.setLeft(std::min(p.x(), r.right() - minimumSpan));
    if (movesRight)
        r.setRight(std::max(p.x(), r.left() + minimumSpan));
    if (movesTop)
        r.setTop(std::min(p.y(), r.bottom() - minimumSpan));
    if (movesBottom)
        r.setBottom(std::max(p.y(), r.top() + minimumSpan));
    return r;
}

Qt::CursorShape handleCursor(CropHandle handle)
{
    switch (handle) {
    case HandleTopLeft:
    case HandleBottomRight:
        return Qt::SizeFDiagCursor;
    case HandleTop:
    case HandleBottom:
        return Qt::SizeVerCursor;
    case HandleTopRight:
    case HandleBottomLeft:
        return Qt::SizeBDiagCursor;
    case HandleRight:
    case HandleLeft:
        return Qt::SizeHorCursor;
    }
    // Reached only for a value outside the eight handles.
    return Qt::ArrowCursor;
}

HandleRects handleSquares(const QRect &area)
{
    const int left = area.left();
    const int top = area.top();
    const int right = area.right();
    const int bottom = area.bottom();
    const int mx = (left + right) / 2;
    const int my = (top + bottom) / 2;
    // Each square is 2 * handleHalfSide + 1 pixels on a side, centred on a corner or an edge
    // midpoint.
    const auto square = [](int px, int py) {
        return QRect(QPoint(px - handleHalfSide, py - handleHalfSide),
                     QPoint(px + handleHalfSide, py + handleHalfSide));
    };
    HandleRects rects;
    rects.insert(HandleTopLeft, square(left, top));
    rects.insert(HandleTop, square(mx, top));
    rects.insert(HandleTopRight, square(right, top));
    rects.insert(HandleRight, square(right, my));
    rects.insert(HandleBottomRight, square(right, bottom));
    rects.insert(HandleBottom, square(mx, bottom));
    rects.insert(HandleBottomLeft, square(left, bottom));
    rects.insert(HandleLeft, square(left, my));
    return rects;
}

void updateHandleRects(HandleRects &rects, const QRect &selection, CropState state)
{
    const QRect r = selection.normalized();
    // An invalid area clears every square so hitHandle ignores them.
    if (!r.isValid()) {
        for (auto it = rects.begin(); it != rects.end(); ++it)
            it.value() = QRect();
    }
    if (r.width() < 1 || r.height() < 1)
        return;
    // While idle, existing squares are left as they are.
    if (state == CropIdle)
        return;
    rects = handleSquares(r);
}

int hitHandle(const HandleRects &rects, QPoint p)
{
    // Returns the first hit in the container's order; overlapping squares on a tiny area resolve
    // that way.
    for (auto it = rects.cbegin(); it != rects.cend(); ++it) {
        // Growing an empty rectangle would make a real one out of it.
        if (it.value().isEmpty())
            continue;
        const QRect grown = it.value().adjusted(-handleHitMargin, -handleHitMargin, handleHitMargin, handleHitMargin);
        if (grown.contains(p))
            return it.key();
    }
    return -1;
}

Qt::CursorShape hoverCursor(const QRect &selection, const HandleRects &rects, QPoint cursor, bool overStartPanel)
{
    // Inside first: the inner part of a handle square moves the area.
    if (selection.normalized().contains(cursor))
        return overStartPanel ? Qt::ArrowCursor : Qt::SizeAllCursor;
    const int handle = hitHandle(rects, cursor);
    if (handle >= 0)
        return handleCursor(static_cast<CropHandle>(handle));
    return Qt::ArrowCursor;
}

QPoint sizeLabelPos(const QRect &area, int labelHeight)
{
    // The label sits above the area; when that would cross the overlay's top, it moves inside the
    // area, panelGap below its top edge.
    int y = area.top() - labelHeight - panelGap;
    if (y < 0)
        y = area.top() + panelGap;
    return QPoint(area.left(), y);
}

QRect monitorOf(const QRect &area, const QList<QRect> &monitors, const QRect &fallback)
{
    QRect best = fallback;
    qint64 bestShare = 0;
    for (const QRect &monitor : monitors) {
        const QRect common = monitor & area;
        // qint64 keeps very large overlaps from overflowing. Ties keep the earlier monitor, and an
        // area on no monitor gets the fallback.
        const qint64 share = qint64(common.width()) * common.height();
        if (share > bestShare) {
            bestShare = share;
            best = monitor;
        }
    }
    return best;
}

namespace {

// x moved right or left just enough for `width` pixels to lie on `monitor`;
// a panel wider than the monitor keeps to its left edge.
int keepOnMonitor(int x, int width, const QRect &monitor)
{
    // Example: a monitor from x 0 to 1919 and a 300-wide panel at x 1800 give min(1800, 1620), so
    // 1620.
    return qMax(monitor.left(), qMin(x, monitor.right() + 1 - width));
}

} // namespace

QPoint panelPos(const QRect &area, QSize panel, const QRect &monitor)
{
    const int bottomRow = monitor.bottom();
    // The panel ends at the area's right edge, pulled left or right to stay on the monitor.
    const int x = keepOnMonitor(area.right() - panel.width(), panel.width(), monitor);
    int y;
    // No room below before the monitor's bottom row: the panel moves up to end panelGap above the
    // area's bottom edge, inside the area. y itself is not clamped to the monitor.
    if (area.bottom() + panel.height() + panelGap >= bottomRow)
        y = area.bottom() - panel.height() - panelGap;
    else
        y = area.bottom() + panelGap;
    return QPoint(x, y);
}

QPoint socialPanelPos(const QRect &shareButton, const QRect &finishedPanel, QSize socialPanel, const QRect &monitor)
{
    const int bottomRow = monitor.bottom();
    const int centred = shareButton.x() + shareButton.width() / 2 - socialPanel.width() / 2;
    const int x = keepOnMonitor(centred, socialPanel.width(), monitor);
    int y;
    // Below the finished panel when socialPanel.height() + socialGap fits before the bottom row,
    // otherwise above it.
    if (bottomRow - finishedPanel.bottom() < socialPanel.height() + socialGap)
        y = finishedPanel.top() - socialPanel.height() - socialGap;
    else
        y = finishedPanel.bottom() + socialGap;
    return QPoint(x, y);
}

QRect captureArea(const QRect &selection, double devicePixelRatio)
{
    const QRect r = selection.normalized();
    if (r.isEmpty())
        return QRect();
    // A ratio of zero or less is treated as 1.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Edges are scaled, not sizes, so that neighbouring areas on a
    // fractional ratio meet without a gap.
    const int left = qRound(r.left() * ratio);
    const int top = qRound(r.top() * ratio);
    // Clearing the low bit rounds the size down to an even number. Example at ratio 1.25 with left
    // 0 and right 102: 103 * 1.25 = 128.75 rounds to 129, and 129 & ~1 gives 128.
    const int width = (qRound((r.right() + 1) * ratio) - left) & ~1;
    const int height = (qRound((r.bottom() + 1) * ratio) - top) & ~1;
    return QRect(left, top, width, height);
}

QRect paintedArea(const QRect &selection)
{
    const QRect r = selection.normalized();
    if (!r.isValid())
        return QRect();
    // Handles reach handleHalfSide past an edge plus their outline; the
    // frame and the hole reach frameWidth past the last column and row.
    const int margin = handleHalfSide + 2;
    const int farMargin = margin + int(frameWidth) + 1;
    return r.adjusted(-margin, -margin, farMargin, farMargin);
}

QVector<QRectF> dimBands(const QRect &area, QSize overlay)
{
    const double f = frameWidth;
    const double w = overlay.width();
    const double h = overlay.height();
    const double holeRight = area.right() + f;
    const double holeBottom = area.bottom() + f;
    const double holeHeight = holeBottom - area.top();
    QVector<QRectF> bands;
    // An area touching the overlay's top or left edge needs no band on that side.
    if (area.top() != 0)
        bands.append(QRectF(0, 0, w, area.top()));
    // The side bands span the hole's height, top to holeBottom, so the four bands meet without
    // overlap.
    if (overlay.height() - 1 > holeBottom)
        bands.append(QRectF(0, holeBottom, w, h - holeBottom));
    if (area.left() != 0)
        bands.append(QRectF(0, area.top(), area.left(), holeHeight));
    if (overlay.width() - 1 > holeRight)
        bands.append(QRectF(holeRight, area.top(), w - holeRight, holeHeight));
    return bands;
}

} // namespace CropGeometry
