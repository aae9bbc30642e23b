#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// The frozen, dimmed picture of a monitor the selection is not on. Where
// windows cannot be placed across monitors (Wayland), the overlay covers one
// monitor and each other monitor gets a pane; pressing on a pane moves the
// selection there.
class MonitorPane : public QWidget
{
    Q_OBJECT
public:
    MonitorPane(const QPixmap &picture, const QColor &dim);

signals:
    void chosen();
    void escaped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap picture;
    QColor dim;
};
