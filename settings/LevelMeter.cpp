#include "LevelMeter.h"

#include "LevelScale.h"

#include <QPainter>

namespace {

// Where the colours change, as fractions of the bar (LevelScale's 60 dB):
// -12 dB leaves speech its headroom, from -3 dB the mix is about to clip.
constexpr double kLoudFraction = 0.8;
constexpr double kClipFraction = 0.95;
// Thin enough to sit under a slider, tall enough to read at a glance (px).
constexpr int kBarHeightPx = 10;
constexpr int kPreferredWidthPx = 240;

} // namespace

LevelMeter::LevelMeter(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(double level)
{
    if (level == m_level)
        return;
    m_level = level;
    update();
}

QSize LevelMeter::sizeHint() const { return {kPreferredWidthPx, kBarHeightPx}; }

QSize LevelMeter::minimumSizeHint() const { return {kPreferredWidthPx / 4, kBarHeightPx}; }

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const double fraction = LevelScale::barFraction(m_level);
    const double w = frame.width();
    const struct {
        double from, to;
        QColor colour;
    } bands[] = {{0.0, kLoudFraction, QColor(0x3c, 0xb3, 0x4a)},
                 {kLoudFraction, kClipFraction, QColor(0xe8, 0xc2, 0x2e)},
                 {kClipFraction, 1.0, QColor(0xd9, 0x3b, 0x2b)}};
    for (const auto &band : bands) {
        const double end = std::min(fraction, band.to);
        if (end > band.from)
            p.fillRect(QRectF(frame.left() + band.from * w, frame.top(), (end - band.from) * w, frame.height()),
                       band.colour);
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);
}
