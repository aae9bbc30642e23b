#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace media {

// The pointer as the display server hands it over: premultiplied ARGB
// words, `size` pixels, its top-left corner (position minus hot spot) in
// the picture's coordinates.
struct PointerImage {
    QPoint topLeft;
    QSize size;
    const uint32_t *argb = nullptr;
};

// Draws the pointer over a 32-bit BGRX picture of `pictureSize` (rows of
// `stride` bytes), clipped to it. Returns the part of the picture it covers
// (empty when the pointer lies outside).
QRect blendPointer(uint8_t *pixels, int stride, const QSize &pictureSize, const PointerImage &pointer);

} // namespace media
