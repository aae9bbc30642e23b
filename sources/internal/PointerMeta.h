#pragma once

#include <QPoint>
#include <QSize>

#include <cstdint>
#include <vector>

struct spa_buffer;

namespace media {

// The pointer as a compositor reports it beside the pictures (the portal's
// "metadata" cursor mode): the pictures stay free of it, so the frozen
// picture shows none, and the recording draws it where it is now.
struct PointerState {
    bool shown = false;
    QPoint position; // the hot spot, in the buffer's pixels
    QPoint hotspot; // within the image
    QSize size;
    std::vector<uint32_t> argb; // premultiplied, size.width() per row

    QPoint topLeft() const { return position - hotspot; }
};

// Larger cursor images than this are not cursors; bounds what a confused
// producer can make us allocate and the room asked for them (pixels per
// side; producers ask for a fixed room of their own, GNOME 43 for 384).
constexpr int kMaxPointerSide = 1024;

// Bytes of one pixel of a cursor bitmap's SPA video format, or 0 for a
// format we do not read.
int pointerPixelBytes(uint32_t spaFormat);

// One pixel of a cursor bitmap in `spaFormat` (RGBA, BGRA, ARGB or ABGR
// byte orders; compositors send them premultiplied) as a premultiplied
// 0xAARRGGBB word.
uint32_t pointerPixelToArgb(const uint8_t *pixel, uint32_t spaFormat);

// Brings `state` up to what `buffer`'s cursor metadata says. A compositor
// sends the image only when it changes, the position with every update.
// False when the buffer carries no cursor metadata (nothing changed).
bool updatePointer(const spa_buffer *buffer, PointerState *state);

} // namespace media
