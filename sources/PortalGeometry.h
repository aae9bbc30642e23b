#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

namespace media {

// Geometry between the portal's streams and the picture the encoder takes.
// Pure functions: no PipeWire, no widgets.

// The part of a stream's buffer that shows `logical`, a rectangle in the
// stream's logical coordinates (the monitor's size as the portal reports
// it, origin at the monitor's top left). On a scaled screen the buffer has
// more pixels than the logical size (or fewer, with fractional scaling
// downwards); the rectangle is scaled by each axis' ratio, its edges
// rounded to the nearest pixel, then its sides made even (the encoder's
// 4:2:0 chroma needs even sides) by giving up the last odd column or row,
// and kept inside the buffer. Empty when nothing of it lies on the buffer
// or the sizes are empty.
QRect logicalToBufferCrop(const QRect &logical, const QSize &logicalSize, const QSize &bufferSize);

// The index of the monitor (global logical rectangles) that holds `rect`:
// the one it lies in entirely, else the one holding most of its area; -1
// when it touches none.
int monitorHolding(const QRect &rect, const QVector<QRect> &monitors);

// Bytes per row of a 32-bit buffer: producers may leave the stride 0, which
// means rows are packed.
int effectiveStride(int stride, int width);

} // namespace media
