/*
 * Turns changed rectangles into full-width row bands and tests bands against a row range. rowBands
 * clips each rectangle, sorts the rows by top and merges them in one pass. bandsMeetRows checks
 * whether inclusive row ranges overlap.
 */
#include "ScreenRows.h"

#include <algorithm>

namespace media {

QVector<QRect> rowBands(const QVector<QRect> &rects, const QSize &size)
{
    const QRect picture(QPoint(0, 0), size);
    QVector<QRect> rows;
    for (const QRect &r : rects) {
        const QRect clipped = r.normalized() & picture;
        if (!clipped.isEmpty())
            rows.push_back(QRect(0, clipped.top(), size.width(), clipped.height()));
    }
    std::sort(rows.begin(), rows.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    QVector<QRect> bands;
    for (const QRect &r : rows) {
        // Touching bands merge too: a band ending at row 9 and a row starting at row 10 become one
        // band, since 10 <= 9 + 1.
        if (!bands.isEmpty() && r.top() <= bands.last().bottom() + 1)
            bands.last().setBottom(std::max(bands.last().bottom(), r.bottom()));
        else
            bands.push_back(r);
    }
    return bands;
}

bool bandsMeetRows(const QVector<QRect> &bands, const QRect &rows)
{
    if (rows.isEmpty())
        return false;
    return std::any_of(bands.begin(), bands.end(),
                       [&rows](const QRect &b) { return b.top() <= rows.bottom() && rows.top() <= b.bottom(); });
}

} // namespace media
