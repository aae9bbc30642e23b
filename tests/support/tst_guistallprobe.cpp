// The probe against stalls of known length made on its own thread.
#include "GuiStallProbe.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

class TestGuiStallProbe : public QObject
{
    Q_OBJECT

private slots:
    void seesAStall_data();
    void seesAStall();
    void startBeginsFromZero();
};

void TestGuiStallProbe::seesAStall_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<bool>("untilStop"); // still stalled when stop() comes
    QTest::newRow("60 ms, then the loop runs on") << 60 << false;
    QTest::newRow("200 ms, then the loop runs on") << 200 << false;
    QTest::newRow("120 ms, ended by stop()") << 120 << true;
}

void TestGuiStallProbe::seesAStall()
{
    QFETCH(int, stallMs);
    QFETCH(bool, untilStop);
    GuiStallProbe probe;
    probe.start();
    QTest::qWait(30);
    if (untilStop) {
        QThread::msleep(stallMs);
    } else {
        QTimer::singleShot(0, [stallMs] { QThread::msleep(stallMs); });
        QTest::qWait(30);
    }
    probe.stop();
    QVERIFY(!probe.isRunning());
    QVERIFY(probe.ticks() > 0);
    // Late by the stall, less the part of a tick it may have started in.
    QVERIFY2(probe.worstLatenessMs() >= stallMs - 5, qPrintable(QString::number(probe.worstLatenessMs())));
}

void TestGuiStallProbe::startBeginsFromZero()
{
    GuiStallProbe probe;
    probe.start();
    QThread::msleep(300);
    probe.stop();
    QVERIFY(probe.worstLatenessMs() >= 295);
    probe.start();
    probe.stop();
    QCOMPARE(probe.worstLatenessMs(), 0);
}

QTEST_GUILESS_MAIN(TestGuiStallProbe)
#include "tst_guistallprobe.moc"
