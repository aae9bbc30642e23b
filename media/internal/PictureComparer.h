#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

#include <cstdint>
#include <vector>

namespace media {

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
