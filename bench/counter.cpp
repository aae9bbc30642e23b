// Moving test content for the benchmark: a window over the whole screen that
// redraws a scrolling full-window pattern 30 times a second and, 125 times a
// second, a strip at its top-left with the current monotonic time in
// milliseconds as 24 black/white squares (second row: the bitwise
// complement, so a decoder can tell a clean reading from a smeared one).
// Reading the strip back from recorded frames shows which moments each
// frame holds: a repeated value is a missed frame, whatever the time stamps
// in the file say.
//
// Built by bench/run.py with the system's Qt; not part of the product.

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <ctime>

static const int kBits = 24;
static const int kCell = 40;

static quint32 monotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint32((quint64(ts.tv_sec) * 1000 + quint64(ts.tv_nsec) / 1000000) & ((1u << kBits) - 1));
}

class Content : public QWidget
{
public:
    Content()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_pattern, &QTimer::timeout, this, [this] {
            ++m_phase;
            update();
        });
        connect(&m_counter, &QTimer::timeout, this, [this] { update(QRect(0, 0, kBits * kCell, 2 * kCell)); });
        m_pattern.setTimerType(Qt::PreciseTimer);
        m_counter.setTimerType(Qt::PreciseTimer);
        m_pattern.start(33);
        m_counter.start(8);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        if (e->rect() != QRect(0, 0, kBits * kCell, 2 * kCell)) {
            // Colour bands that move every redraw: every block of the
            // picture changes, as in a video or a scrolling page. Plain
            // fills keep the content itself cheap to draw.
            const int band = 48;
            const int shift = (m_phase * 7) % band;
            for (int x = -band; x < width(); x += band) {
                const int k = ((x + band) / band + m_phase / 8) & 7;
                const QColor c = QColor::fromHsv((k * 45 + m_phase * 3) % 360, 160, 90 + k * 20);
                p.fillRect(x + shift, 0, band, height() / 2, c);
                p.fillRect(x - shift + band / 2, height() / 2, band, height() - height() / 2, c.darker(130));
            }
        }
        const quint32 v = monotonicMs();
        for (int i = 0; i < kBits; ++i) {
            const bool bit = v & (1u << (kBits - 1 - i));
            p.fillRect(i * kCell, 0, kCell, kCell, bit ? Qt::white : Qt::black);
            p.fillRect(i * kCell, kCell, kCell, kCell, bit ? Qt::black : Qt::white);
        }
    }

private:
    QTimer m_pattern;
    QTimer m_counter;
    int m_phase = 0;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Content w;
    w.setGeometry(QGuiApplication::primaryScreen()->geometry());
    w.show();
    return app.exec();
}
