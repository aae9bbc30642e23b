#pragma once

// A window of four flat colour blocks (top-left, top-right, bottom-left,
// bottom-right), kept above everything and out of the window manager's hands,
// so a recording of it can be checked block by block.
#include <QColor>
#include <QPainter>
#include <QWidget>

namespace mediatest {

inline const QColor kBlockColours[4] = {QColor(224, 16, 16), QColor(16, 192, 16), QColor(16, 16, 224),
                                        QColor(224, 224, 16)};

class BlocksWindow : public QWidget
{
public:
    BlocksWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    {
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int w = width() / 2, h = height() / 2;
        p.fillRect(0, 0, w, h, kBlockColours[0]);
        p.fillRect(w, 0, width() - w, h, kBlockColours[1]);
        p.fillRect(0, h, w, height() - h, kBlockColours[2]);
        p.fillRect(w, h, width() - w, height() - h, kBlockColours[3]);
    }
};

} // namespace mediatest
