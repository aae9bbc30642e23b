/*
 * Paints the bar itself instead of leaving it to the style. It draws a rounded grey frame first
 * and then, when the value is above zero, a rounded two-band fill from the left whose width
 * fillWidth derives from value and maximum.
 */
#include "ProgressBar.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
const QColor frameColor(134, 135, 136);
const QColor upperOrange(220, 142, 38);
const QColor lowerOrange(225, 157, 69);
constexpr qreal cornerRadius = 10.0;
// The frame's pen is 2 px wide on a rectangle inset by 1; the fill keeps
// 3 px off every side so it never covers the frame.
constexpr int frameInset = 1;
constexpr int fillInset = 3;
} // namespace

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
}

int ProgressBar::fillWidth(int value, int maximum, int innerWidth)
{
    // A maximum of zero or below would divide by zero. An empty or negative value draws nothing.
    if (maximum <= 0 || value <= 0)
        return 0;
    // Worked in double because in int 33 / 100 would already be 0. A 300 px wide bar has an inner
    // width of 294, so 50 of 100 gives 147.
    return int(double(value) / double(maximum) * double(innerWidth));
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect r = rect();
    painter.setPen(QPen(frameColor, 2));
    painter.drawRoundedRect(QRectF(r.adjusted(frameInset, frameInset, -frameInset, -frameInset)), cornerRadius,
                            cornerRadius, Qt::AbsoluteSize);

    QRect inner = r.adjusted(fillInset, fillInset, -fillInset, -fillInset);
    QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
    // The colour jumps between 0.49 and 0.5, giving two flat bands rather than a blend.
    gradient.setColorAt(0.0, upperOrange);
    gradient.setColorAt(0.49, upperOrange);
    gradient.setColorAt(0.5, lowerOrange);
    gradient.setColorAt(1.0, lowerOrange);
    const int width = fillWidth(value(), maximum(), inner.width());
    // An empty bar stops after the frame.
    if (width <= 0)
        return;
    inner.setWidth(width);
    painter.setPen(QPen(Qt::transparent, 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(inner, cornerRadius, cornerRadius, Qt::AbsoluteSize);
}
