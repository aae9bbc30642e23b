/*
 * Reads the cursor metadata of a PipeWire buffer into a PointerState. updatePointer finds the
 * cursor meta and treats an invalid cursor as hidden. Any bitmap is first checked by bitmapOf
 * against the meta's byte size, then takeImage converts it pixel by pixel into premultiplied
 * 0xAARRGGBB words through pointerPixelToArgb. byteOrder is the single table of readable formats,
 * shared by pointerPixelBytes and pointerPixelToArgb. The image and hot spot persist across
 * buffers that carry no bitmap, while the position is replaced on every valid cursor.
 */
#include "PointerMeta.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

namespace media {

namespace {

// For each channel, the index of its byte within one 4-byte pixel; for BGRA, red sits at byte 2.
struct ByteOrder {
    int r, g, b, a;
};

// Fills `order` and returns true only for these four 4-byte formats; for any other format `order`
// stays as it was and the result is false.
bool byteOrder(uint32_t spaFormat, ByteOrder *order)
{
    switch (spaFormat) {
    case SPA_VIDEO_FORMAT_RGBA:
        *order = {0, 1, 2, 3};
        return true;
    case SPA_VIDEO_FORMAT_BGRA:
        *order = {2, 1, 0, 3};
        return true;
    case SPA_VIDEO_FORMAT_ARGB:
        *order = {1, 2, 3, 0};
        return true;
    case SPA_VIDEO_FORMAT_ABGR:
        *order = {3, 2, 1, 0};
        return true;
    default:
        return false;
    }
}

// The bitmap behind `cursor`, when it has one that lies within `metaSize`
// bytes and is in a format we read.
const spa_meta_bitmap *bitmapOf(const spa_meta_cursor *cursor, uint32_t metaSize)
{
    // The bitmap must start after the cursor header, and its own header must fit inside metaSize;
    // the 64-bit sum keeps a huge offset from wrapping round.
    if (cursor->bitmap_offset < sizeof(spa_meta_cursor)
        || uint64_t(cursor->bitmap_offset) + sizeof(spa_meta_bitmap) > metaSize)
        return nullptr;
    const auto *bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, const spa_meta_bitmap);
    const int bytes = pointerPixelBytes(bitmap->format);
    // Rejects unknown formats, zero or oversized sides, rows shorter than width times 4 bytes, and
    // pixels overlapping the bitmap header.
    if (bytes == 0 || bitmap->size.width == 0 || bitmap->size.height == 0
        || bitmap->size.width > uint32_t(kMaxPointerSide) || bitmap->size.height > uint32_t(kMaxPointerSide)
        || bitmap->stride < int32_t(bitmap->size.width) * bytes || bitmap->offset < sizeof(spa_meta_bitmap))
        return nullptr;
    // The last row only needs width*bytes, not a full stride: bitmap_offset 64, offset 32, stride
    // 256, 64x64 pixels gives 64+32+256*63+256 = 16480 bytes, which must not exceed metaSize.
    const uint64_t end = uint64_t(cursor->bitmap_offset) + bitmap->offset
        + uint64_t(bitmap->stride) * (bitmap->size.height - 1) + uint64_t(bitmap->size.width) * bytes;
    return end <= metaSize ? bitmap : nullptr;
}

// Relies on bitmapOf having validated the bitmap; it replaces the size and all pixels of `state`,
// stepping rows by stride and pixels by 4 bytes.
void takeImage(const spa_meta_bitmap *bitmap, PointerState *state)
{
    const int width = int(bitmap->size.width);
    const int height = int(bitmap->size.height);
    const int bytes = pointerPixelBytes(bitmap->format);
    const auto *pixels = SPA_PTROFF(bitmap, bitmap->offset, const uint8_t);
    state->size = QSize(width, height);
    state->argb.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = pixels + size_t(y) * size_t(bitmap->stride);
        for (int x = 0; x < width; ++x)
            state->argb[size_t(y) * width + x] = pointerPixelToArgb(row + size_t(x) * bytes, bitmap->format);
    }
}

} // namespace

int pointerPixelBytes(uint32_t spaFormat)
{
    ByteOrder order {};
    return byteOrder(spaFormat, &order) ? 4 : 0;
}

uint32_t pointerPixelToArgb(const uint8_t *pixel, uint32_t spaFormat)
{
    ByteOrder o {};
    if (!byteOrder(spaFormat, &o))
        return 0;
    // BGRA bytes {10,20,30,255} with order {2,1,0,3} give a=255, r=30, g=20, b=10, which is
    // 0xFF1E140A.
    return uint32_t(pixel[o.a]) << 24 | uint32_t(pixel[o.r]) << 16 | uint32_t(pixel[o.g]) << 8 | pixel[o.b];
}

bool updatePointer(const spa_buffer *buffer, PointerState *state)
{
    const spa_meta *meta = spa_buffer_find_meta(buffer, SPA_META_Cursor);
    // Without usable cursor meta the state is left untouched.
    if (!meta || !meta->data || meta->size < sizeof(spa_meta_cursor))
        return false;
    const auto *cursor = static_cast<const spa_meta_cursor *>(meta->data);
    // An invalid cursor is a hidden one (off the shared area, or none).
    if (!spa_meta_cursor_is_valid(cursor)) {
        // Reports a change only when the pointer was shown before, so a pointer that stays hidden
        // causes no redraw.
        const bool changed = state->shown;
        state->shown = false;
        return changed;
    }
    // Without a valid bitmap the earlier image and hot spot remain; the hot spot is only taken
    // together with an image.
    if (const spa_meta_bitmap *bitmap = bitmapOf(cursor, meta->size)) {
        takeImage(bitmap, state);
        state->hotspot = QPoint(cursor->hotspot.x, cursor->hotspot.y);
    }
    state->position = QPoint(cursor->position.x, cursor->position.y);
    // A position that arrives before any image leaves the pointer hidden.
    state->shown = !state->argb.empty();
    return true;
}

} // namespace media
