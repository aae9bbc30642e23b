/*
 * Maps rectangles in the portal's logical coordinates onto a stream buffer's pixels, picks the
 * monitor that holds a rectangle, and fills in a default row stride. logicalToBufferCrop scales
 * each edge with scaled, clamps the result to the buffer, then lets evenSpan trim each axis to an
 * even length, so the encoder always gets even sides or nothing.
 */
#include "PortalGeometry.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Computed in double, so v * to cannot overflow an int; callers pass a nonzero `from`, because
// logicalToBufferCrop returns early on empty sizes.
int scaled(int v, int from, int to)
{
    // Rounded to the nearest pixel; halves away from zero, so that the two
    // edges of a rectangle move the same way.
    return int(std::lround(double(v) * to / from));
}

// Makes [start, start+length) even in length within [0, limit).
void evenSpan(int *start, int *length, int limit)
{
    // A length of 1 drops to 0 here and is then widened back to 2, with the start pulled in so the
    // pair of pixels stays inside the limit: start 1919 on a 1920-wide buffer becomes 1918.
    if (*length % 2)
        --*length;
    // When the limit is under 2 the length stays below 2, and the caller returns an empty
    // rectangle.
    if (*length < 2 && limit >= 2) {
        *length = 2;
        *start = std::clamp(*start, 0, limit - 2);
    }
}

} // namespace

QRect logicalToBufferCrop(const QRect &logical, const QSize &logicalSize, const QSize &bufferSize)
{
    if (logical.isEmpty() || logicalSize.isEmpty() || bufferSize.isEmpty())
        return {};
    // Edges are scaled separately rather than as origin plus width, so neighbouring crops meet.
    // Example: x 10, width 33, logical width 1600, buffer 2000 gives left round(12.5) = 13, right
    // round(53.75) = 54, width 41, trimmed to 40.
    int left = scaled(logical.x(), logicalSize.width(), bufferSize.width());
    int top = scaled(logical.y(), logicalSize.height(), bufferSize.height());
    int right = scaled(logical.x() + logical.width(), logicalSize.width(), bufferSize.width());
    int bottom = scaled(logical.y() + logical.height(), logicalSize.height(), bufferSize.height());
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, bufferSize.width());
    bottom = std::min(bottom, bufferSize.height());
    if (right <= left || bottom <= top)
        return {};
    int width = right - left;
    int height = bottom - top;
    evenSpan(&left, &width, bufferSize.width());
    evenSpan(&top, &height, bufferSize.height());
    if (width < 2 || height < 2)
        return {};
    return QRect(left, top, width, height);
}

int monitorHolding(const QRect &rect, const QVector<QRect> &monitors)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        // A monitor that wholly contains the rectangle wins at once, before any later one is
        // looked at.
        if (monitors[i].contains(rect))
            return i;
        const QRect common = monitors[i].intersected(rect);
        const qint64 area = qint64(common.width()) * common.height();
        // Strict comparison: on equal areas the earlier monitor stays, and a zero-area overlap
        // never sets best, so no overlap at all gives -1.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

// A zero or negative stride means packed rows: width 1920 gives 7680 bytes.
int effectiveStride(int stride, int width) { return stride > 0 ? stride : width * 4; }

} // namespace media
