// The command-line recorder as scripts use it: killed, interrupted, misused.

#include "MediaTestSupport.h"

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

using namespace mediatest;

class TestMediaVidlarkRec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRecordingStillPlays();
    void soundAndPictureAgree();
    void signalEndsWithCompleteFile_data();
    void signalEndsWithCompleteFile();
    void failuresExitNonZero_data();
    void failuresExitNonZero();

private:
    QTemporaryDir m_dir;
};

void TestMediaVidlarkRec::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateHome(m_dir.path());
    QVERIFY2(QFile::exists(vidlarkRecPath()), qPrintable(vidlarkRecPath()));
}

void TestMediaVidlarkRec::killedRecordingStillPlays()
{
    const QString file = m_dir.filePath("killed.mp4");
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "0,0,640,480", "--seconds", "60", "--sound", file});
    QVERIFY(rec.waitForStarted());
    QTest::qWait(6000);
    const qint64 pid = rec.processId();
    QVERIFY(sharedMemorySegmentsOf(pid) > 0);
    rec.kill(); // SIGKILL: no chance to finish anything
    rec.waitForFinished();
    // The shared picture memory goes with the process: nothing is left
    // behind in the system once the X server lets go of it.
    QTRY_COMPARE_WITH_TIMEOUT(sharedMemorySegmentsOf(pid), 0, 3000);

    QString error;
    const QJsonObject info = probe(file, &error, true);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    // 20 frames a second: at least four of the six seconds are there.
    const int frames = videoStream(info).value("nb_read_frames").toString().toInt();
    QVERIFY2(frames >= 80, qPrintable(QStringLiteral("%1 frames").arg(frames)));
    QCOMPARE(streamCount(info, "audio"), 1);
    QVERIFY(!decodeFrameRgb(file, 3.5, QSize(640, 480)).isEmpty());
}

void TestMediaVidlarkRec::soundAndPictureAgree()
{
    // The window turns white and a burst reaches the sink whose monitor is
    // recorded at the same moment, 2.5 s in: the file must show and play
    // them together, whatever delay the monitor has before it first
    // delivers sound.
    const QString flashburst = qEnvironmentVariable("FLASHBURST");
    QVERIFY2(QFile::exists(flashburst), qPrintable(flashburst));
    const QString file = m_dir.filePath("sync.mp4");
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "600,300,320,240", "--seconds", "5", "--latency", "20", "--sound", file});
    QVERIFY(rec.waitForStarted());
    QProcess flash;
    flash.start(flashburst, {"600,300,320,240", "vsink", "2500"});
    QVERIFY(flash.waitForFinished(15000));
    QVERIFY2(flash.exitCode() == 0, flash.readAllStandardError().constData());
    QVERIFY(rec.waitForFinished(20000));
    QVERIFY2(rec.exitCode() == 0, rec.readAllStandardError().constData());

    const QVector<double> picture = brightChanges(file);
    const QVector<double> sound = loudOnsets(file, 1.0);
    QCOMPARE(picture.size(), 1);
    QCOMPARE(sound.size(), 1);
    const double offsetMs = (sound.first() - picture.first()) * 1000;
    qInfo("flash at %.3f s, burst at %.3f s: sound %+.0f ms from the picture", picture.first(), sound.first(),
          offsetMs);
    QVERIFY2(std::abs(offsetMs) <= 100, qPrintable(QStringLiteral("%1 ms").arg(offsetMs)));

    // The two tracks end together, within one frame interval.
    const QJsonObject info = probe(file);
    const double video = videoStream(info).value("duration").toString().toDouble();
    const double audio = audioStream(info).value("duration").toString().toDouble();
    QVERIFY2(std::abs(video - audio) < 0.02, qPrintable(QStringLiteral("video %1 s, audio %2 s").arg(video).arg(audio)));
}

void TestMediaVidlarkRec::signalEndsWithCompleteFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestMediaVidlarkRec::signalEndsWithCompleteFile()
{
    QFETCH(int, signal);
    const QString file = m_dir.filePath(QStringLiteral("signal%1.mp4").arg(signal));
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "10,10,320,240", "--seconds", "60", "--latency", "33", file});
    QVERIFY(rec.waitForStarted());
    QTest::qWait(2000);
    ::kill(pid_t(rec.processId()), signal);
    QVERIFY(rec.waitForFinished(10000));
    const QString out = QString::fromLocal8Bit(rec.readAllStandardOutput());
    QCOMPARE(rec.exitStatus(), QProcess::NormalExit);
    QVERIFY2(rec.exitCode() == 0, qPrintable(QString::fromLocal8Bit(rec.readAllStandardError())));
    QVERIFY2(out.contains("frames captured:") && out.contains("frames repeated:") && out.contains("frames skipped:"),
             qPrintable(out));

    const QString unfinished = unfinishedReason(file);
    QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished));
    const QJsonObject v = videoStream(probe(file));
    QCOMPARE(v.value("r_frame_rate").toString(), QStringLiteral("1000/33"));
    QVERIFY(v.value("duration").toString().toDouble() > 1.5);
}

void TestMediaVidlarkRec::failuresExitNonZero_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("words");
    QTest::newRow("no area") << QStringList{"--seconds", "1", "x.mp4"} << 2 << "--rect";
    QTest::newRow("area off the screen") << QStringList{"--rect", "1900,1000,100,100", "--seconds", "1", "@dir/x.mp4"}
                                         << 1 << "not inside the screen";
    QTest::newRow("odd size") << QStringList{"--rect", "0,0,101,100", "--seconds", "1", "@dir/x.mp4"} << 1 << "odd";
    QTest::newRow("missing folder") << QStringList{"--rect", "0,0,100,100", "--seconds", "1", "@dir/none/x.mp4"} << 1
                                    << "No such file or directory";
}

void TestMediaVidlarkRec::failuresExitNonZero()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, words);
    for (QString &a : args)
        a.replace("@dir", m_dir.path());
    QProcess rec;
    rec.start(vidlarkRecPath(), args);
    QVERIFY(rec.waitForFinished(15000));
    const QString err = QString::fromLocal8Bit(rec.readAllStandardError());
    QCOMPARE(rec.exitCode(), exitCode);
    QVERIFY2(err.contains(words), qPrintable(err));
}

QTEST_MAIN(TestMediaVidlarkRec)
#include "tst_mediavidlarkrec.moc"
