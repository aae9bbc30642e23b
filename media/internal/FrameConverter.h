#pragma once

#include "FfmpegHandles.h"

#include <QRect>
#include <QSize>
#include <QVector>

#include <cstdint>
#include <memory>

namespace media {

// Turns the screen's 32-bit BGRX pictures into the encoder's frames: the
// whole picture, or only strips of rows that changed, into a frame that
// keeps the rest from before. Not thread-safe.
class FrameConverter
{
public:
    // Rows are converted in strips of this many: even, so a strip never
    // splits the pair of rows that shares a chroma row, and about the
    // height of a line of text, so a caret or a typed word costs one or
    // two strips.
    static constexpr int kStripRows = 16;

    // Null when out of memory. The converter is bound to the sizes and the
    // format; only an unscaled conversion can update part of a frame.
    static std::unique_ptr<FrameConverter> create(const QSize &sourceSize, const QSize &videoSize,
                                                  AVPixelFormat format);

    // Converts the whole picture into `frame`.
    void convertAll(const uint8_t *pixels, int stride, AVFrame *frame);
    // Converts the strips that `bands` (full-width rows of the source)
    // touch; the frame must hold the previous picture's conversion.
    void convertRows(const uint8_t *pixels, int stride, const QVector<QRect> &bands, AVFrame *frame);
    bool convertsPartially() const { return m_direct || m_strip != nullptr; }

private:
    FrameConverter() = default;
    void convertStrip(const uint8_t *pixels, int stride, int top, AVFrame *frame);

    QSize m_size;
    int m_chromaShift = 1;
    // Unscaled YUV 4:2:0 goes through Bt709Rows; anything else through swscale.
    bool m_direct = false;
    SwsContextPtr m_whole;
    SwsContextPtr m_strip; // kStripRows rows
    SwsContextPtr m_tail; // the rows below the last whole strip, if any
};

} // namespace media
