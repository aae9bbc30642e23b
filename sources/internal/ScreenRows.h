#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

namespace media {

// Rows are the unit of partial work: a band of whole rows is one
// contiguous piece of memory, grabbed with one request and converted with
// one call.

// Full-width bands of `size` covering every rectangle (clipped to the
// picture), top to bottom, with overlapping or touching bands merged.
QVector<QRect> rowBands(const QVector<QRect> &rects, const QSize &size);

// Whether any band covers a row of `rows` (a rectangle's row range).
bool bandsMeetRows(const QVector<QRect> &bands, const QRect &rows);

} // namespace media
