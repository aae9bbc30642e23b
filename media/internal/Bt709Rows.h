#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

namespace media {

// Turns rows of the screen's 32-bit BGRX pixels into BT.709 limited-range
// YUV 4:2:0, the colours the recordings are tagged with, for pictures of
// even width and height. It gives what the engine's swscale set-up gives
// (within one level in a few pixels), several times faster, and each chroma
// row depends only on its own pair of rows: any run of whole pairs can be
// converted alone.
class Bt709Rows
{
public:
    // Converts rows [top, top + rows) into the frame's three planes; top
    // and rows are even.
    static void convert(const uint8_t *pixels, int stride, int width, int top, int rows, AVFrame *frame);
};

} // namespace media
