/*
 * Finds the rows of a picture with four bytes a pixel that changed since the last call, by
 * comparing each row with a saved copy that is updated as it goes. Neighbouring changed rows are
 * merged into one rectangle of full width.
 */
#include "PictureComparer.h"

#include <cstring>

namespace media {

QVector<QRect> PictureComparer::changedRows(const uint8_t *pixels, int stride, const QSize &size)
{
    const size_t rowBytes = size_t(size.width()) * 4;
    // A new size, or no saved copy yet, makes the whole picture count as changed; it is copied row
    // by row without the stride's padding. A zero-height picture leaves the copy empty, so each
    // call reports it whole.
    if (size != m_size || m_previous.empty()) {
        m_size = size;
        m_previous.resize(rowBytes * size_t(size.height()));
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(m_previous.data() + rowBytes * size_t(y), pixels + size_t(stride) * size_t(y), rowBytes);
        return {QRect(QPoint(0, 0), size)};
    }
    QVector<QRect> changed;
    for (int y = 0; y < size.height(); ++y) {
        const uint8_t *now = pixels + size_t(stride) * size_t(y);
        uint8_t *before = m_previous.data() + rowBytes * size_t(y);
        if (std::memcmp(now, before, rowBytes) == 0)
            continue;
        std::memcpy(before, now, rowBytes);
        // A changed row just below the last rectangle extends it: changed rows 3, 4, 5 and 7 give
        // one rectangle for rows 3 to 5 and one for row 7.
        if (!changed.isEmpty() && changed.last().bottom() == y - 1)
            changed.last().setBottom(y);
        else
            changed.push_back(QRect(0, y, size.width(), 1));
    }
    return changed;
}

} // namespace media
