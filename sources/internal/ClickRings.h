#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

#include <cstdint>

namespace media {

// One ring as it is drawn at one moment: `radius` is the middle of its
// stroke, `rgb` 0xRRGGBB, `alpha` from 0 (gone) to 1 (solid).
struct ClickRing {
    QPoint centre;
    int radius = 0;
    uint32_t rgb = 0;
    double alpha = 0;

    // Every pixel the ring may touch, edges' smoothing included.
    QRect bounds() const;
};

// The rings drawn around the pointer where mouse buttons are pressed, as
// time passes: each lasts kLifeMs of the clock the presses are stamped
// with, whatever the frame rate, and fades out. Knows nothing of the
// display; times are milliseconds of one monotonic clock, points are in
// the recorded area's own coordinates.
class ClickRings
{
public:
    enum class Button { Left, Right };

    // Long enough to be noticed at any frame rate, short enough that a
    // double click shows two rings instead of a smear.
    static constexpr qint64 kLifeMs = 400;
    // Pixels: wide enough around a 16..32 pixel pointer to be seen behind it.
    static constexpr int kRadius = 18;
    static constexpr int kStroke = 4;
    // Amber and a clear blue: apart from each other for any eye, and each
    // seen on white pages as on dark terminals.
    static constexpr uint32_t kLeftRgb = 0xffb000;
    static constexpr uint32_t kRightRgb = 0x1e88ff;

    explicit ClickRings(const QSize &area);

    // A press at `point`; one outside the area draws nothing.
    void press(qint64 atMs, const QPoint &point, Button button);

    // The rings to draw into the picture of `nowMs`, and in `changed` the
    // rectangles that differ from the previous picture: where the rings of
    // the previous call were (their pixels must be read again) and where the
    // new ones go. Ended presses are forgotten.
    QVector<ClickRing> advance(qint64 nowMs, QVector<QRect> *changed);

    // Whether a ring is still to be drawn or wiped.
    bool busy() const { return !m_presses.isEmpty() || !m_drawn.isEmpty(); }

    // The ring of a press `ageMs` old; alpha 0 once it has ended.
    static ClickRing ringOf(const QPoint &centre, Button button, qint64 ageMs);

private:
    struct Press {
        qint64 atMs;
        QPoint point;
        Button button;
    };
    QSize m_area;
    QVector<Press> m_presses;
    QVector<QRect> m_drawn;
};

// Draws `ring` over a 32-bit BGRX picture of `pictureSize` (rows of `stride`
// bytes), clipped to it; the fourth byte is left alone.
void drawClickRing(uint8_t *pixels, int stride, const QSize &pictureSize, const ClickRing &ring);

} // namespace media
