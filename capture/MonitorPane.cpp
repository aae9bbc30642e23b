/*
 * A frameless, always-on-top window that paints a monitor's frozen picture under the dim colour,
 * turning a left press into chosen() and Escape into escaped().
 */
#include "MonitorPane.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

MonitorPane::MonitorPane(const QPixmap &picture, const QColor &dim)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , picture(picture)
    , dim(dim)
{
    setCursor(Qt::CrossCursor);
}

void MonitorPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black first, so without a picture the pane is still a dimmed black.
    painter.fillRect(rect(), Qt::black);
    if (!picture.isNull())
        painter.drawPixmap(rect(), picture);
    painter.fillRect(rect(), dim);
}

void MonitorPane::mousePressEvent(QMouseEvent *event)
{
    // Every press and key is accepted, so none passes on to another widget.
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit chosen();
}

void MonitorPane::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape)
        emit escaped();
}
