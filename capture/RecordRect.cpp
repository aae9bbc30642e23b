/*
 * Paints the recording frame as a transparent floating window: a one-pixel black outline with a
 * white dashed line over it, both inset one pixel from the window's edges.
 */
#include "RecordRect.h"

#include "CropGeometry.h"
#include "FloatingWindow.h"

#include <QPainter>
#include <QPen>

RecordRect::RecordRect()
    : QWidget(nullptr)
{
    setStyleSheet(QStringLiteral("background:transparent;"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    FloatingWindow::setUp(this);
}

void RecordRect::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    QPen plain(Qt::black);
    plain.setWidth(0); // cosmetic: one device pixel
    painter.setPen(plain);
    painter.drawRect(r);
    QPen dashed(Qt::white, CropGeometry::frameWidth, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    // Dashes of 3 and gaps of 4, counted in pen widths.
    dashed.setDashPattern({3, 4});
    painter.setPen(dashed);
    painter.drawRect(r);
}
