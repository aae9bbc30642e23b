#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

#include <cstdint>
#include <vector>

namespace media {

// Rows are the unit of partial work: a band of whole rows is one
// contiguous piece of memory, grabbed with one request and converted with
// one call.

// Full-width bands of `size` covering every rectangle (clipped to the
// picture), top to bottom, with overlapping or touching bands merged.
QVector<QRect> rowBands(const QVector<QRect> &rects, const QSize &size);

// Whether any band covers a row of `rows` (a rectangle's row range).
bool bandsMeetRows(const QVector<QRect> &bands, const QRect &rows);

// Remembers the previous picture and tells which rows of the next one
// differ from it: change tracking for sources that cannot report their own.
class PictureComparer
{
public:
    // The first picture, or one of another size, is all new.
    QVector<QRect> changedRows(const uint8_t *pixels, int stride, const QSize &size);

private:
    std::vector<uint8_t> m_previous;
    QSize m_size;
};

} // namespace media
