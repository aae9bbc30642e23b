/*
 * Converts 32-bit screen pictures into encoder frames. For unscaled, even-sized YUV 4:2:0 it
 * converts rows directly through Bt709Rows; every other case goes through swscale contexts that
 * create() builds for the fixed sizes. convertRows() marks the strips of kStripRows rows that the
 * changed bands touch and converts only those through convertStrip(). It falls back to
 * convertAll() when partial updates are impossible or when most strips changed.
 */
#include "FrameConverter.h"

#include "Bt709Rows.h"
#include "OutputFile.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <vector>

namespace media {

std::unique_ptr<FrameConverter> FrameConverter::create(const QSize &sourceSize, const QSize &videoSize,
                                                       AVPixelFormat format)
{
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (!desc)
        return nullptr;
    std::unique_ptr<FrameConverter> conv(new FrameConverter);
    conv->m_size = sourceSize;
    // For 4:2:0 this is 1, so a strip whose luma top is 32 writes its chroma from row 16.
    conv->m_chromaShift = desc->log2_chroma_h;
    // The engine's own pictures: a colour conversion alone, in the colours
    // OutputFile tags the video with (its swscale set-up, which the tests
    // hold this one to).
    conv->m_direct = format == AV_PIX_FMT_YUV420P && sourceSize == videoSize && sourceSize.width() % 2 == 0
        && sourceSize.height() % 2 == 0;
    if (conv->m_direct)
        return conv;
    conv->m_whole = OutputFile::makeConverter(sourceSize, videoSize, format);
    if (!conv->m_whole)
        return nullptr;
    // A scaled picture mixes neighbouring rows: it is converted whole.
    const int width = sourceSize.width();
    // When the height is not a multiple of 16, a second context covers the remainder: a 1080-row
    // picture has 67 full strips and an 8-row tail.
    if (sourceSize == videoSize && sourceSize.height() > kStripRows) {
        conv->m_strip = OutputFile::makeConverter(QSize(width, kStripRows), QSize(width, kStripRows), format);
        const int tail = sourceSize.height() % kStripRows;
        if (tail > 0)
            conv->m_tail = OutputFile::makeConverter(QSize(width, tail), QSize(width, tail), format);
        if (!conv->m_strip || (tail > 0 && !conv->m_tail))
            return nullptr;
    }
    return conv;
}

void FrameConverter::convertAll(const uint8_t *pixels, int stride, AVFrame *frame)
{
    if (m_direct) {
        Bt709Rows::convert(pixels, stride, m_size.width(), 0, m_size.height(), frame);
        return;
    }
    const uint8_t *src[4] = {pixels, nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    sws_scale(m_whole.get(), src, srcStride, 0, m_size.height(), frame->data, frame->linesize);
}

void FrameConverter::convertStrip(const uint8_t *pixels, int stride, int top, AVFrame *frame)
{
    // The last strip may be short: at height 1080 and top 1072, rows is 8, so the tail context is
    // chosen.
    const int rows = qMin(kStripRows, m_size.height() - top);
    if (m_direct) {
        Bt709Rows::convert(pixels, stride, m_size.width(), top, rows, frame);
        return;
    }
    SwsContext *ctx = rows == kStripRows ? m_strip.get() : m_tail.get();
    const uint8_t *src[4] = {pixels + size_t(top) * size_t(stride), nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    uint8_t *dst[4] = {};
    // Only the planes the frame has are offset, and each chroma plane's start row is top shifted
    // down by the chroma shift.
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        const int planeTop = p == 0 ? top : top >> m_chromaShift;
        dst[p] = frame->data[p] + size_t(planeTop) * size_t(frame->linesize[p]);
    }
    sws_scale(ctx, src, srcStride, 0, rows, dst, frame->linesize);
}

void FrameConverter::convertRows(const uint8_t *pixels, int stride, const QVector<QRect> &bands, AVFrame *frame)
{
    if (!convertsPartially()) {
        convertAll(pixels, stride, frame);
        return;
    }
    const int strips = (m_size.height() + kStripRows - 1) / kStripRows;
    std::vector<bool> dirty(size_t(strips), false);
    int count = 0;
    for (const QRect &b : bands) {
        if (b.isEmpty())
            continue;
        // bottom() is the band's last row, so a band covering rows 10 to 40 marks strips 0 through
        // 2.
        const int first = qMax(0, b.top() / kStripRows);
        const int last = qMin(strips - 1, b.bottom() / kStripRows);
        for (int s = first; s <= last; ++s) {
            // Strips touched by several bands are counted once.
            count += dirty[size_t(s)] ? 0 : 1;
            dirty[size_t(s)] = true;
        }
    }
    // Past about three quarters, one call over everything is cheaper than
    // many calls over most of it.
    if (count * 4 >= strips * 3) {
        // With 68 strips, 51 dirty ones already meet the threshold, because 51*4 = 68*3 = 204.
        convertAll(pixels, stride, frame);
        return;
    }
    for (int s = 0; s < strips; ++s) {
        if (dirty[size_t(s)])
            convertStrip(pixels, stride, s * kStripRows, frame);
    }
}

} // namespace media
