#include "ClickRings.h"

#include <algorithm>
#include <cmath>

namespace media {

QRect ClickRing::bounds() const
{
    // Half the stroke plus one pixel of smoothed edge on each side.
    const int reach = radius + ClickRings::kStroke / 2 + 1;
    return QRect(centre.x() - reach, centre.y() - reach, 2 * reach + 1, 2 * reach + 1);
}

ClickRings::ClickRings(const QSize &area)
    : m_area(area)
{
}

void ClickRings::press(qint64 atMs, const QPoint &point, Button button)
{
    if (!QRect(QPoint(0, 0), m_area).contains(point))
        return;
    m_presses.push_back({atMs, point, button});
}

ClickRing ClickRings::ringOf(const QPoint &centre, Button button, qint64 ageMs)
{
    ClickRing ring;
    ring.centre = centre;
    ring.radius = kRadius;
    ring.rgb = button == Button::Left ? kLeftRgb : kRightRgb;
    if (ageMs >= 0 && ageMs < kLifeMs) {
        // Slow at first, quick at the end: the ring stays clear for most of
        // its life (still half there at 320 ms) instead of being faint half
        // the time.
        const double t = double(ageMs) / double(kLifeMs);
        ring.alpha = 1.0 - t * t * t;
    }
    return ring;
}

QVector<ClickRing> ClickRings::advance(qint64 nowMs, QVector<QRect> *changed)
{
    m_presses.erase(std::remove_if(m_presses.begin(), m_presses.end(),
                                   [nowMs](const Press &p) { return nowMs - p.atMs >= kLifeMs; }),
                    m_presses.end());
    *changed = m_drawn;
    m_drawn.clear();
    QVector<ClickRing> rings;
    for (const Press &p : m_presses) {
        const ClickRing ring = ringOf(p.point, p.button, nowMs - p.atMs);
        // A press stamped after this picture's moment shows in the next one.
        if (ring.alpha <= 0)
            continue;
        rings.push_back(ring);
        m_drawn.push_back(ring.bounds());
        changed->push_back(ring.bounds());
    }
    return rings;
}

namespace {

// How much of the pixel centred `distance` away from the ring's centre the
// stroke covers, from 0 to 1, with a one-pixel soft edge.
double strokeCover(double distance, int radius)
{
    const double off = std::abs(distance - radius);
    return std::clamp(ClickRings::kStroke / 2.0 + 0.5 - off, 0.0, 1.0);
}

uint32_t mix(uint32_t picture, uint32_t rgb, int weight)
{
    uint32_t out = picture & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t under = (picture >> shift) & 0xff;
        const uint32_t over = (rgb >> shift) & 0xff;
        out |= ((under * uint32_t(255 - weight) + over * uint32_t(weight) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

void drawClickRing(uint8_t *pixels, int stride, const QSize &pictureSize, const ClickRing &ring)
{
    const QRect covered = ring.bounds() & QRect(QPoint(0, 0), pictureSize);
    if (covered.isEmpty() || ring.alpha <= 0)
        return;
    const double alpha = std::min(ring.alpha, 1.0);
    for (int y = covered.top(); y <= covered.bottom(); ++y) {
        // BGRX in memory is 0xXXRRGGBB read as a little-endian word.
        auto *row = reinterpret_cast<uint32_t *>(pixels + size_t(y) * size_t(stride));
        const double dy = y - ring.centre.y();
        for (int x = covered.left(); x <= covered.right(); ++x) {
            const double dx = x - ring.centre.x();
            const int weight = int(std::lround(255.0 * alpha * strokeCover(std::sqrt(dx * dx + dy * dy), ring.radius)));
            if (weight > 0)
                row[x] = mix(row[x], ring.rgb, weight);
        }
    }
}

} // namespace media
