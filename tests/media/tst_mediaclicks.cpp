// Clicks shown in the recording: vidlark-rec records an area of the test
// desktop while xdotool clicks inside and outside it; the decoded frames
// must show a ring of the button's colour around each click inside, for
// the ring's life, and nothing otherwise.

#include "ClickRings.h"
#include "MediaTestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cmath>

using media::ClickRings;
using namespace mediatest;

namespace {

const QRect kArea(600, 300, 320, 240);
// 50 pictures a second: a ring's 400 ms are 20 ticks.
constexpr int kTickMs = 20;

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Click {
    QPoint at; // on the screen
    int button;
    qint64 beforeMs = 0; // CLOCK_MONOTONIC around xdotool's run
    qint64 afterMs = 0;
};

void click(Click *c)
{
    c->beforeMs = monotonicMs();
    QProcess::execute(
        "xdotool",
        {"mousemove", QString::number(c->at.x()), QString::number(c->at.y()), "click", QString::number(c->button)});
    c->afterMs = monotonicMs();
}

QRgb pixel(const QByteArray &rgb, const QPoint &p)
{
    const auto *d = reinterpret_cast<const uchar *>(rgb.constData()) + (p.y() * kArea.width() + p.x()) * 3;
    return qRgb(d[0], d[1], d[2]);
}

// Points on the middle of the ring's stroke, on the side away from the
// pointer's arrow, which points down and right from the click.
QVector<QPoint> strokePoints(const QPoint &centre)
{
    QVector<QPoint> points;
    for (int degrees = 100; degrees <= 350; degrees += 10) {
        const double a = degrees * M_PI / 180;
        points << centre + QPoint(qRound(ClickRings::kRadius * std::cos(a)), qRound(ClickRings::kRadius * std::sin(a)));
    }
    return points;
}

// How strongly `ring` covers the stroke's points in `frame` compared with
// `before`, as its opacity: 0 none, 1 solid.
double ringStrength(const QByteArray &frame, const QByteArray &before, const QPoint &centre, QRgb ring)
{
    double sum = 0;
    const QVector<QPoint> points = strokePoints(centre);
    for (const QPoint &p : points) {
        const QRgb now = pixel(frame, p);
        const QRgb was = pixel(before, p);
        const double dr = qRed(ring) - qRed(was), dg = qGreen(ring) - qGreen(was), db = qBlue(ring) - qBlue(was);
        const double along =
            (qRed(now) - qRed(was)) * dr + (qGreen(now) - qGreen(was)) * dg + (qBlue(now) - qBlue(was)) * db;
        sum += along / qMax(1.0, dr * dr + dg * dg + db * db);
    }
    return sum / points.size();
}

// Pixels of either ring's colour anywhere in the frame.
int ringColouredPixels(const QByteArray &frame)
{
    int count = 0;
    for (int y = 0; y < kArea.height(); ++y)
        for (int x = 0; x < kArea.width(); ++x) {
            const QRgb c = pixel(frame, QPoint(x, y));
            if (coloursClose(c, QRgb(ClickRings::kLeftRgb), 40) || coloursClose(c, QRgb(ClickRings::kRightRgb), 40))
                ++count;
        }
    return count;
}

// Where the ring of an inside click shows: the frames [first, end).
struct Shown {
    int first = -1;
    int end = -1;
    QString problem; // empty when the ring is as it should be
};

Shown findRing(const QVector<QByteArray> &frames, const QVector<double> &times, const Click &c, qint64 startedAtMs)
{
    const QPoint centre = c.at - kArea.topLeft();
    const QRgb colour = c.button == 1 ? ClickRings::kLeftRgb : ClickRings::kRightRgb;
    const QRgb other = c.button == 1 ? ClickRings::kRightRgb : ClickRings::kLeftRgb;
    const double from = (c.beforeMs - startedAtMs) / 1000.0;
    const double to = (c.afterMs - startedAtMs) / 1000.0;
    int before = 0;
    while (before + 1 < times.size() && times.at(before + 1) < from)
        ++before;
    // Below a tenth of its opacity a ring is not seen: its last 15 ms.
    const double seen = 0.1;
    Shown shown;
    QStringList strengths;
    for (int i = before + 1; i < frames.size(); ++i) {
        const double strength = ringStrength(frames.at(i), frames.at(before), centre, colour);
        strengths << QStringLiteral("%1 s: %2").arg(times.at(i), 0, 'f', 3).arg(strength, 0, 'f', 2);
        if (shown.first < 0 && strength > seen)
            shown.first = i;
        else if (shown.first >= 0 && strength < seen) {
            shown.end = i;
            break;
        }
    }
    if (shown.first < 0 || shown.end < 0)
        return {-1, -1, QStringLiteral("no ring that comes and goes after the click at %1 s").arg(from)};
    const double appears = times.at(shown.first);
    const double lasts = times.at(shown.end) - appears;
    qInfo("button %d clicked at %.3f..%.3f s: ring from %.3f s for %.0f ms", c.button, from, to, appears, lasts * 1000);
    const double tick = kTickMs / 1000.0;
    const QByteArray &solid = frames.at(shown.first);
    if (appears < from || appears > to + 3 * tick)
        shown.problem = QStringLiteral("the ring appears at %1 s").arg(appears);
    else if (std::abs(lasts - ClickRings::kLifeMs / 1000.0) > 2 * tick)
        shown.problem = QStringLiteral("the ring lasts %1 ms").arg(lasts * 1000);
    else if (ringStrength(solid, frames.at(before), centre, colour) < 0.8
             || ringStrength(solid, frames.at(before), centre, other) > 0.6)
        shown.problem = QStringLiteral("the ring at %1 s is not of the button's colour").arg(appears);
    if (!shown.problem.isEmpty())
        shown.problem += QLatin1String("; its strength by frame: ") + strengths.join(QLatin1String(", "));
    return shown;
}

} // namespace

class TestMediaClicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ringsAtClicksInside_data();
    void ringsAtClicksInside();

private:
    QTemporaryDir m_dir;
};

void TestMediaClicks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateHome(m_dir.path());
    QVERIFY2(QFile::exists(vidlarkRecPath()), qPrintable(vidlarkRecPath()));
}

void TestMediaClicks::ringsAtClicksInside_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("Show clicks on") << true;
    QTest::newRow("off") << false;
}

void TestMediaClicks::ringsAtClicksInside()
{
    QFETCH(bool, shown);
    const QString file = m_dir.filePath(QStringLiteral("clicks%1.mp4").arg(int(shown)));
    QStringList args {"--rect", "600,300,320,240", "--seconds", "5", "--latency", QString::number(kTickMs)};
    if (shown)
        args << "--clicks";
    QProcess::execute("xdotool", {"mousemove", "100", "100"});
    QProcess rec;
    rec.start(vidlarkRecPath(), args << file);
    QVERIFY(rec.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);
    // A left click, a right click elsewhere in the area, then a left click
    // outside it, each well after the previous ring has gone.
    QVector<Click> clicks {{QPoint(700, 380), 1}, {QPoint(850, 470), 3}, {QPoint(300, 400), 1}};
    for (Click &c : clicks) {
        QTest::qWait(1000);
        click(&c);
    }
    QVERIFY(rec.waitForFinished(20000));
    QVERIFY2(rec.exitCode() == 0, rec.readAllStandardError().constData());
    const qint64 startedAt = recStatistics(rec.readAllStandardOutput()).value("started at");

    const QVector<double> times = videoFrameTimes(file);
    const QVector<QByteArray> frames = decodeFramesRgb(file, kArea.size());
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.size(), times.size());
    if (!shown) {
        for (int i = 0; i < frames.size(); ++i)
            QVERIFY2(ringColouredPixels(frames.at(i)) == 0, qPrintable(QStringLiteral("at %1 s").arg(times.at(i))));
        return;
    }
    // The two clicks inside have their rings; every other frame, the ones
    // after the click outside included, has no ring's colour anywhere.
    QVector<bool> ringed(frames.size(), false);
    for (const Click &c : clicks.mid(0, 2)) {
        const Shown shown = findRing(frames, times, c, startedAt);
        QVERIFY2(shown.problem.isEmpty(), qPrintable(shown.problem));
        for (int i = shown.first; i < shown.end; ++i)
            ringed[i] = true;
    }
    for (int i = 0; i < frames.size(); ++i) {
        if (!ringed.at(i))
            QVERIFY2(ringColouredPixels(frames.at(i)) == 0, qPrintable(QStringLiteral("at %1 s").arg(times.at(i))));
    }
}

QTEST_GUILESS_MAIN(TestMediaClicks)
#include "tst_mediaclicks.moc"
