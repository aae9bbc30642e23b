#pragma once

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace mediatest {

// Noise that changes on every tick while it runs. The encoder cannot
// compress it: every frame is large, a few seconds make a file of tens of
// megabytes, and the frames the encoder still holds at the stop are slow to
// encode. Both make finishing the file take long.
class NoiseWindow : public QWidget
{
public:
    NoiseWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&ticks, &QTimer::timeout, this, [this] {
            refill();
            update();
        });
    }
    // About the recording's own rate: each tick is a new picture.
    void startChanging() { ticks.start(50); }
    void stopChanging() { ticks.stop(); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, picture); }
    void resizeEvent(QResizeEvent *) override { refill(); }

private:
    void refill()
    {
        picture = QImage(size(), QImage::Format_RGB32);
        auto *pixel = reinterpret_cast<quint32 *>(picture.bits());
        for (qsizetype i = 0, n = picture.sizeInBytes() / 4; i < n; ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            pixel[i] = seed;
        }
    }

    QImage picture;
    QTimer ticks;
    quint32 seed = 2463534242u;
};

} // namespace mediatest
