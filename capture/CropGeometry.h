#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QVector>
#include <Qt>

// The overlay's states, in the order the user goes through them.
enum CropState {
    CropIdle = 0,
    CropSelecting = 1,
    CropSelected = 2,
    CropMoving = 3,
    CropResizing = 4,
    CropRecording = 5,
    CropFinished = 6,
};

// Resize handles, clockwise from the top-left corner. The numbering is also
// the order of the hit test, so where two grown squares overlap the lower
// number wins.
enum CropHandle {
    HandleTopLeft = 0,
    HandleTop = 1,
    HandleTopRight = 2,
    HandleRight = 3,
    HandleBottomRight = 4,
    HandleBottom = 5,
    HandleBottomLeft = 6,
    HandleLeft = 7,
};

using HandleRects = QMap<CropHandle, QRect>;

// The selection geometry of the capture overlay, without any widget, so that
// every rule can be driven from a table. All coordinates are overlay pixels;
// rectangles are QRects with inclusive right and bottom edges. A selection is
// kept raw (not normalized): the drawing rules below work on the raw edges.
namespace CropGeometry {

// Pen width of the dashed frame; also the margin that keeps a dragged point
// off the last column and row, and how far the undimmed hole reaches past the
// area's last column and row.
constexpr double frameWidth = 1.7;
// The smallest area: right - left (and bottom - top) is never less than this.
constexpr int minimumSpan = 15;
// Distance between a panel (or the size label) and the area.
constexpr int panelGap = 5;
// Distance between the finished panel and the social panel.
constexpr int socialGap = 10;
// Half the side of a handle square (7x7) and how far the hit area grows.
constexpr int handleHalfSide = 3;
constexpr int handleHitMargin = 2;

// Keeps a point inside an overlay of the given size. The right and bottom
// limits are W - frameWidth and H - frameWidth truncated, so W - 2 and H - 2.
QPoint clampPoint(QPoint p, QSize overlay);

// The raw selection drawn from `press` to `clampedCursor`: width and height
// cut to multiples of 4 on the raw right and bottom edges, then at least 16
// pixels. Drawing left of or above the press point gives a 16-pixel area that
// extends right of (or below) it.
QRect drawnSelection(QPoint press, QPoint clampedCursor);

// The largest top-left corner a move of `selection` may reach, so that its
// right edge stops at W - 2 and its bottom edge at H - 2.
QPoint moveLimit(const QRect &selection, QSize overlay);

// `selection` shifted so that its top-left corner is origin + delta, limited
// to 0 ... limit on each axis; the size is kept.
QRect movedSelection(const QRect &selection, QPoint origin, QPoint limit, QPoint delta);

// An offset rounded toward zero to a multiple of 4 (7 gives 4, -7 gives -4).
int roundedOffset(int offset);

// The live selection after dragging `handle` by the raw `delta` from where
// the resize began (`start`, the raw selection at that moment). The offset is
// rounded with roundedOffset; the target point is clamped into the overlay;
// the edges that do not belong to the handle keep their live values; an edge
// never comes closer than 15 pixels to its opposite edge.
QRect resizedSelection(const QRect &live, const QRect &start, CropHandle handle, QPoint delta, QSize overlay);

// The cursor shown over (and while dragging) each handle.
Qt::CursorShape handleCursor(CropHandle handle);

// The 7x7 square of every handle of a normalized, non-empty area.
HandleRects handleSquares(const QRect &area);

// Brings `rects` up to date with the raw `selection`: an invalid selection
// empties every square already there; an area of less than one pixel or the
// idle state leaves them as they are; otherwise all eight are recomputed.
void updateHandleRects(HandleRects &rects, const QRect &selection, CropState state);

// The handle whose square, grown by 2 pixels on every side, contains p (edges
// included), walking the handles in key order; -1 when none does. An empty
// square never matches.
int hitHandle(const HandleRects &rects, QPoint p);

// The cursor while no area is being drawn: move cursor inside the area (arrow
// over the start panel), a handle's cursor over a handle, else an arrow.
Qt::CursorShape hoverCursor(const QRect &selection, const HandleRects &rects, QPoint cursor, bool overStartPanel);

// Top-left corner of the size label: above the area, or inside its top when
// there is no room above.
QPoint sizeLabelPos(const QRect &area, int labelHeight);

// The monitor that panels for `area` go on: of `monitors` (in the overlay's
// coordinates), the one holding the largest part of the area, the first of
// equals; `fallback` when none holds any of it.
QRect monitorOf(const QRect &area, const QList<QRect> &monitors, const QRect &fallback);

// Top-left corner of a panel under the area, right-aligned with it; when it
// would reach the bottom row of `monitor` (the area's, see monitorOf) it goes
// inside the area instead. It never leaves the monitor sideways: a panel
// wider than the room left of the area's right edge starts at the monitor's
// left edge.
QPoint panelPos(const QRect &area, QSize panel, const QRect &monitor);

// Top-left corner of the social panel: centred under the share button and
// below the finished panel, or above it when there is no room below on
// `monitor`; never sideways off the monitor. `shareButton` and
// `finishedPanel` are global geometries.
QPoint socialPanelPos(const QRect &shareButton, const QRect &finishedPanel, QSize socialPanel, const QRect &monitor);

// The area handed to the engine for `selection` (overlay pixels) on a screen
// with `devicePixelRatio` device pixels per overlay pixel: the selection in
// device pixels, its width and height rounded down to even numbers, because
// an H.264 picture in 4:2:0 has even sides. It loses at most one column and
// one row; it is also the size the user is shown and the file has.
QRect captureArea(const QRect &selection, double devicePixelRatio);

// Everything the painting of `selection` touches: the undimmed hole with the
// frame (which reaches past the last column and row) and the handle squares,
// with a pixel to spare for antialiasing. Empty for no selection.
QRect paintedArea(const QRect &selection);

// The four dimming bands around the undimmed hole of `area` (normalized): the
// hole spans x from left to right + frameWidth and y from top to bottom +
// frameWidth. Bands that would be empty are left out.
QVector<QRectF> dimBands(const QRect &area, QSize overlay);

} // namespace CropGeometry
