// Test content for the benchmark: a window over the whole screen showing one
// kind of screen content, with a time strip that tells which moment each
// recorded frame holds.
//
//   counter --kind full|partial|typing|still [--log FILE]
//
// full     a scrolling full-screen pattern redrawn 30 times a second;
// partial  a still full-screen pattern with a 640x360 moving picture (30
//          redraws a second) in its middle;
// typing   a still pattern with an editor-like window in which about ten
//          characters a second appear behind a caret blinking twice a second;
// still    a still pattern; only a small strip changes, every 700 ms.
//
// The strip shows the monotonic time in milliseconds, taken when the content
// changes (full and partial: when it is painted), as 24 black/white squares (second row: the bitwise complement, so
// a decoder can tell a clean reading from a smeared one). In full and partial
// it is repainted 125 times a second, faster than any recorder ticks, so a
// repeated value in a recording is a missed frame. In typing it is repainted
// with every character and caret change, in still at its own slow pace, so
// the strip changes exactly when the content does and no more often: a
// recorder that skips unchanged ticks is measured on honest content. With
// --log every value painted is appended to FILE, one line each: the value and
// the moment it was known to be on the screen (full milliseconds), so the
// benchmark knows how long each one stayed there.
//
// The first line on stdout is "strip X Y CELL": where the strip is drawn.
//
// Built by bench/run.py with the system's Qt; not part of the product.

#include <QApplication>
#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

const int kBits = 24;

quint64 monotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint64(ts.tv_sec) * 1000 + quint64(ts.tv_nsec) / 1000000;
}

enum class Kind { Full, Partial, Typing, Still };

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Text typed into the editor, one character at a time.
const char kText[] = "The quarterly figures came in late again, so the meeting moved to Thursday. "
                     "Before then, please check the totals in the second sheet against the bank statements, "
                     "and write down anything that does not match. Short notes are fine: what, where, how much. "
                     "We will go through the list together and decide what needs a correction. ";

// Colour bands: a pattern with enough edges and colours that an encoder has
// real work to do, drawn with plain fills so the content itself stays cheap.
void paintBands(QPainter &p, const QRect &area, int phase)
{
    const int band = 48;
    const int shift = (phase * 7) % band;
    p.save();
    p.setClipRect(area);
    for (int x = area.left() - band; x < area.right() + band; x += band) {
        const int k = ((x - area.left() + band) / band + phase / 8) & 7;
        const QColor c = QColor::fromHsv((k * 45 + phase * 3) % 360, 160, 90 + k * 20);
        const int half = area.height() / 2;
        p.fillRect(x + shift, area.top(), band, half, c);
        p.fillRect(x - shift + band / 2, area.top() + half, band, area.height() - half, c.darker(130));
    }
    p.restore();
}

class Content : public QWidget
{
public:
    Content(Kind kind, FILE *log)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
        , m_kind(kind)
        , m_fastStrip(kind == Kind::Full || kind == Kind::Partial)
        , m_log(log)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        placeParts();
        m_motion.setTimerType(Qt::PreciseTimer);
        m_strip.setTimerType(Qt::PreciseTimer);
        m_typing.setTimerType(Qt::PreciseTimer);
        m_caret.setTimerType(Qt::PreciseTimer);
        connect(&m_motion, &QTimer::timeout, this, [this] {
            ++m_phase;
            update(m_moving);
        });
        connect(&m_strip, &QTimer::timeout, this, [this] {
            if (m_fastStrip)
                update(stripRect());
            else
                change(stripRect());
        });
        connect(&m_typing, &QTimer::timeout, this, [this] { typeOne(); });
        connect(&m_caret, &QTimer::timeout, this, [this] {
            m_caretOn = !m_caretOn;
            change(caretRect());
        });
        switch (m_kind) {
        case Kind::Full:
        case Kind::Partial:
            m_motion.start(33);
            m_strip.start(8);
            break;
        case Kind::Typing:
            m_typing.start(100);
            m_caret.start(500);
            break;
        case Kind::Still:
            m_strip.start(700);
            break;
        }
    }

    QRect stripRect() const { return QRect(m_stripAt, QSize(kBits * m_cell, 2 * m_cell)); }
    int cell() const { return m_cell; }

protected:
    // Painting ends with the picture handed to the X server; after a round
    // trip it is on the screen, and the log says both when the value was
    // taken and when it was there.
    bool event(QEvent *e) override
    {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::UpdateRequest && m_stripPainted) {
            m_stripPainted = false;
            QGuiApplication::sync();
            logValue(m_stripValue, monotonicMs());
        }
        return handled;
    }

    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        const QRect dirty = e->rect();
        if (!m_moving.contains(dirty))
            paintBands(p, dirty, 0);
        if (m_moving.intersects(dirty))
            paintBands(p, m_moving, m_phase);
        if (m_editor.intersects(dirty))
            paintEditor(p, dirty);
        if (stripRect().intersects(dirty))
            paintStrip(p);
    }

private:
    void placeParts()
    {
        const QRect screen = rect();
        switch (m_kind) {
        case Kind::Full:
            m_moving = screen;
            m_cell = 40;
            m_stripAt = QPoint(0, 0);
            break;
        case Kind::Partial:
            m_moving = QRect(screen.center() - QPoint(319, 179), QSize(640, 360));
            m_cell = 24;
            m_stripAt = m_moving.topLeft();
            break;
        case Kind::Typing:
            m_editor = QRect(screen.center() - QPoint(499, 279), QSize(1000, 560));
            m_cell = 12;
            m_stripAt = m_editor.topLeft() + QPoint(8, 8);
            m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            m_font.setPixelSize(18);
            {
                const QFontMetrics fm(m_font);
                m_charSize = QSize(fm.horizontalAdvance(QLatin1Char('M')), fm.height());
                m_textArea = m_editor.adjusted(16, 48, -16, -16);
                m_perLine = m_textArea.width() / m_charSize.width();
                m_lines = m_textArea.height() / m_charSize.height();
            }
            break;
        case Kind::Still:
            m_cell = 12;
            m_stripAt = QPoint(24, 24);
            break;
        }
    }

    // Character cell of position `index` in the editor's text area.
    QRect charRect(int index) const
    {
        const int i = index % pageChars();
        return QRect(m_textArea.left() + (i % m_perLine) * m_charSize.width(),
                     m_textArea.top() + (i / m_perLine) * m_charSize.height(), m_charSize.width(), m_charSize.height());
    }
    int pageChars() const { return m_perLine * m_lines; }
    QRect caretRect() const { return charRect(m_typed).adjusted(0, 0, 2, 0); }

    void typeOne()
    {
        const QRect before = caretRect();
        ++m_typed;
        // A full page starts again from an empty one.
        if (m_typed % pageChars() == 0)
            change(m_editor);
        else
            change(QRegion(before) + caretRect());
    }

    void paintEditor(QPainter &p, const QRect &dirty)
    {
        p.save();
        p.setClipRect(m_editor & dirty);
        p.fillRect(m_editor, QColor(250, 250, 246));
        p.setPen(QColor(30, 30, 40));
        p.setFont(m_font);
        const int first = m_typed - m_typed % pageChars();
        for (int i = first; i < m_typed; ++i) {
            const QRect r = charRect(i);
            if (r.intersects(dirty))
                p.drawText(r, Qt::AlignCenter, QString(QLatin1Char(kText[i % (sizeof kText - 1)])));
        }
        if (m_caretOn)
            p.fillRect(QRect(charRect(m_typed).topLeft(), QSize(2, m_charSize.height())), QColor(30, 30, 40));
        p.restore();
    }

    // A change of the slow kinds: the strip takes the moment and is painted
    // with the changed region.
    void change(const QRegion &region)
    {
        m_stripValue = monotonicMs();
        update(region + stripRect());
    }

    void logValue(quint64 value, quint64 shownAt)
    {
        if (m_log && value != m_lastLogged) {
            std::fprintf(m_log, "%llu %llu\n", static_cast<unsigned long long>(value),
                         static_cast<unsigned long long>(shownAt));
            m_lastLogged = value;
        }
    }

    void paintStrip(QPainter &p)
    {
        // The fast kinds show the moment of painting, many times a tick; a
        // few milliseconds between painting and the screen do not matter.
        if (m_fastStrip)
            m_stripValue = monotonicMs();
        m_stripPainted = true;
        const quint32 v = quint32(m_stripValue & ((1u << kBits) - 1));
        for (int i = 0; i < kBits; ++i) {
            const bool bit = v & (1u << (kBits - 1 - i));
            const QPoint at = m_stripAt + QPoint(i * m_cell, 0);
            p.fillRect(QRect(at, QSize(m_cell, m_cell)), bit ? Qt::white : Qt::black);
            p.fillRect(QRect(at + QPoint(0, m_cell), QSize(m_cell, m_cell)), bit ? Qt::black : Qt::white);
        }
    }

    Kind m_kind;
    bool m_fastStrip;
    FILE *m_log;
    QRect m_moving;
    QRect m_editor;
    QPoint m_stripAt;
    int m_cell = 40;
    QFont m_font;
    QRect m_textArea;
    QSize m_charSize {1, 1};
    int m_perLine = 1;
    int m_lines = 1;
    QTimer m_motion;
    QTimer m_strip;
    QTimer m_typing;
    QTimer m_caret;
    int m_phase = 0;
    int m_typed = 0;
    bool m_caretOn = true;
    quint64 m_stripValue = monotonicMs();
    quint64 m_lastLogged = 0;
    bool m_stripPainted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    Kind kind = Kind::Full;
    std::unique_ptr<FILE, FileCloser> log;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--kind") && i + 1 < args.size()) {
            const QString k = args[++i];
            if (k == QLatin1String("full"))
                kind = Kind::Full;
            else if (k == QLatin1String("partial"))
                kind = Kind::Partial;
            else if (k == QLatin1String("typing"))
                kind = Kind::Typing;
            else if (k == QLatin1String("still"))
                kind = Kind::Still;
            else
                return std::fprintf(stderr, "counter: unknown kind %s\n", qPrintable(k)), 2;
        } else if (args[i] == QLatin1String("--log") && i + 1 < args.size()) {
            log.reset(std::fopen(qPrintable(args[++i]), "a"));
            if (!log)
                return std::perror("counter: log"), 1;
            // Line by line: the benchmark reads the file while we run.
            std::setvbuf(log.get(), nullptr, _IOLBF, 0);
        } else {
            return std::fprintf(stderr, "usage: counter [--kind full|partial|typing|still] [--log FILE]\n"), 2;
        }
    }
    Content w(kind, log.get());
    std::printf("strip %d %d %d\n", w.stripRect().x(), w.stripRect().y(), w.cell());
    std::fflush(stdout);
    w.show();
    return app.exec();
}
