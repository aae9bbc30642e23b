// Where the repeats of a still picture land in the file (StillRetimer).
#include "StillRetimer.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

using namespace media;

class TestStillRetimer : public QObject
{
    Q_OBJECT

private slots:
    void placesFollowTheSteps_data();
    void placesFollowTheSteps();
    void placesKeepTheOrder();
};

void TestStillRetimer::placesFollowTheSteps_data()
{
    // Steps: "sN" a changed picture sent at tick N, "rN" a repeat, "mN=P"
    // time N of the encoder lands at P, "oN,D=P,E" the encoder hands out
    // the picture of tick N with decoding time D, which land at P and E.
    QTest::addColumn<QString>("steps");
    QTest::newRow("changed pictures keep their ticks") << "s0 s1 s2 m1=1 m0=0 m2=2";
    QTest::newRow("repeats move up to the newest, a tick for each held")
        << "s0 s1 s2 r20 r40 r60 m2=2 m20=58 m40=59 m60=60";
    QTest::newRow("repeats end a tick before the next change each")
        << "s0 s1 s2 r20 r40 s41 r60 m20=39 m40=40 m41=41 m60=60";
    QTest::newRow("a change at the next tick after the newest repeat") << "s0 s1 s2 r20 r40 m20=39 s41 m40=40 m41=41";
    QTest::newRow("a place once given stays") << "s0 s1 s2 r20 m20=20 r40 r60 m40=59 m20=20";
    QTest::newRow("a later picture placed first: the earlier ones with it")
        << "s0 s1 s2 r20 r40 r60 m60=60 m20=58 m40=59";
    QTest::newRow("decoding times before the first picture") << "s0 s1 s2 m-2=-2 m-1=-1 m0=0";
    QTest::newRow("the encoder's own times for changed pictures")
        << "s0 s1 s2 s3 o0,-2=0,-2 o2,-1=2,-1 o1,0=1,0 o3,1=3,1";
    QTest::newRow("a repeat decoded as close to its time as the first, nothing held before it")
        << "s0 s1 s2 r20 r40 r60 o0,-2=0,-2 o1,-1=1,-1 o2,0=2,0 o20,1=58,56 o40,2=59,57 o60,20=60,58";
    QTest::newRow("a repeat decoded before a picture still held")
        << "s0 s1 s2 r20 r40 s41 o0,-2=0,-2 o1,-1=1,-1 o2,0=2,0 o40,1=40,38 o20,2=39,39";
    QTest::newRow("a repeat shown after a picture still held is decoded before it")
        << "s0 s1 s2 r20 s21 s22 o0,-2=0,-2 o2,-1=2,-1 o20,0=20,0 o1,1=1,1";
}

void TestStillRetimer::placesFollowTheSteps()
{
    QFETCH(QString, steps);
    StillRetimer retimer;
    for (const QString &step : steps.split(' ')) {
        const QChar kind = step.front();
        const QStringList parts = step.mid(1).split('=');
        if (kind == 's' || kind == 'r') {
            retimer.sent(step.mid(1).toLongLong(), kind == 'r');
        } else if (kind == 'm') {
            QCOMPARE(retimer.map(parts[0].toLongLong()), parts[1].toLongLong());
        } else {
            const QStringList in = parts[0].split(','), out = parts[1].split(',');
            const StillRetimer::Times t = retimer.handedOut(in[0].toLongLong(), in[1].toLongLong());
            QCOMPARE(t.pts, out[0].toLongLong());
            QCOMPARE(t.dts, out[1].toLongLong());
        }
    }
}

void TestStillRetimer::placesKeepTheOrder()
{
    // Random runs of changes and repeats, handed out as an encoder holding
    // ten pictures does, with B-frames (a picture before the two shown
    // before it, decoding times two pictures behind), while more are sent:
    // every picture keeps its order and stays on or after its own tick, a
    // changed picture keeps its tick exactly, decoding times increase and
    // none is later than a picture decoded after it is shown.
    QRandomGenerator random(7);
    StillRetimer retimer;
    std::vector<std::pair<int64_t, bool>> sent;
    std::vector<int64_t> placed;
    std::vector<StillRetimer::Times> decoded;
    size_t next = 0;
    const auto handOutGroup = [&] {
        for (size_t k : {next + 2, next, next + 1}) {
            if (k >= sent.size())
                continue;
            const size_t n = decoded.size();
            const int64_t dts = n >= 2 ? sent[n - 2].first : sent[0].first - 2 + int64_t(n);
            decoded.push_back(retimer.handedOut(sent[k].first, dts));
            placed[k] = decoded.back().pts;
        }
        next += 3;
    };
    int64_t tick = 0;
    for (int n = 0; n < 3000; ++n) {
        const bool repeat = n >= 3 && random.bounded(3) != 0;
        tick += 1 + random.bounded(repeat ? 20 : 3);
        sent.push_back({tick, repeat});
        placed.push_back(0);
        retimer.sent(tick, repeat);
        if (sent.size() - next > 10)
            handOutGroup();
    }
    while (next < sent.size())
        handOutGroup();
    for (size_t k = 0; k < sent.size(); ++k) {
        QVERIFY2(placed[k] >= sent[k].first, qPrintable(QString::number(k)));
        if (!sent[k].second)
            QCOMPARE(placed[k], sent[k].first);
        if (k > 0)
            QVERIFY2(placed[k] > placed[k - 1], qPrintable(QString::number(k)));
    }
    for (size_t n = 0; n < decoded.size(); ++n) {
        if (n > 0)
            QVERIFY2(decoded[n].dts > decoded[n - 1].dts, qPrintable(QString::number(n)));
        for (size_t later = n; later < decoded.size() && later < n + 20; ++later)
            QVERIFY2(decoded[n].dts <= decoded[later].pts, qPrintable(QStringLiteral("%1 %2").arg(n).arg(later)));
    }
}

QTEST_GUILESS_MAIN(TestStillRetimer)
#include "tst_stillretimer.moc"
