#include "PointerBlend.h"

#include <algorithm>

namespace media {

namespace {

// Premultiplied source over an opaque destination, per 8-bit channel:
// s + d * (255 - a) / 255, rounded, never above 255. The fourth byte of the
// picture is unused and keeps the source's alpha.
uint32_t over(uint32_t s, uint32_t d)
{
    const uint32_t a = s >> 24;
    if (a == 0)
        return d;
    if (a == 255)
        return s;
    const uint32_t inv = 255 - a;
    uint32_t out = s & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xff;
        const uint32_t dc = (d >> shift) & 0xff;
        out |= std::min<uint32_t>(255, sc + (dc * inv + 127) / 255) << shift;
    }
    return out;
}

} // namespace

QRect blendPointer(uint8_t *pixels, int stride, const QSize &pictureSize, const PointerImage &pointer)
{
    if (!pointer.argb)
        return {};
    const QRect covered = QRect(pointer.topLeft, pointer.size) & QRect(QPoint(0, 0), pictureSize);
    if (covered.isEmpty())
        return {};
    for (int y = covered.top(); y <= covered.bottom(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(pixels + size_t(y) * size_t(stride));
        const uint32_t *src = pointer.argb + size_t(y - pointer.topLeft.y()) * size_t(pointer.size.width());
        for (int x = covered.left(); x <= covered.right(); ++x)
            row[x] = over(src[x - pointer.topLeft.x()], row[x]);
    }
    return covered;
}

} // namespace media
