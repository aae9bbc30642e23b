// The command-line recorder as scripts use it: killed, interrupted, misused.

#include "MediaTestSupport.h"
#include "NoiseWindow.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <csignal>

using namespace mediatest;

namespace {

// An X server of the test's own (for instance one without DAMAGE), on a
// display number it picks itself; gone with the object.
class OwnXvfb
{
public:
    explicit OwnXvfb(const QStringList &extraArgs)
    {
        m_server.start("Xvfb",
                       QStringList {"-displayfd", "1", "-screen", "0", "1280x720x24", "-nolisten", "tcp"} + extraArgs);
        if (!m_server.waitForStarted(5000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!m_server.canReadLine() && clock.elapsed() < 15000)
            m_server.waitForReadyRead(500);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = ":" + number;
    }
    ~OwnXvfb()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    QByteArray display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};

bool displayHasExtension(const QByteArray &display, const QByteArray &name)
{
    QProcess info;
    info.start("xdpyinfo", {"-display", QString::fromLatin1(display), "-queryExtensions"});
    info.waitForFinished(10000);
    return info.readAllStandardOutput().contains("    " + name + "  ");
}

// The flash's time (CLOCK_MONOTONIC ms) from flashburst's "flash N at MS".
double flashTimeMs(const QByteArray &flashburstOutput)
{
    const QList<QByteArray> words = flashburstOutput.trimmed().split(' ');
    return words.size() >= 4 ? words.at(3).toDouble() : -1;
}

// Every flash's time (CLOCK_MONOTONIC ms), in order.
QVector<double> flashTimesMs(const QByteArray &flashburstOutput)
{
    QVector<double> times;
    for (const QByteArray &line : flashburstOutput.split('\n')) {
        if (line.startsWith("flash "))
            times.append(flashTimeMs(line));
    }
    return times;
}

} // namespace

class TestMediaVidlarkRec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRecordingStillPlays();
    void soundAndPictureAgree_data();
    void soundAndPictureAgree();
    void audioFormatChoice_data();
    void audioFormatChoice();
    void signalEndsWithCompleteFile_data();
    void signalEndsWithCompleteFile();
    void failuresExitNonZero_data();
    void failuresExitNonZero();
    void stillScreenWritesFewFramesOnTheClock_data();
    void stillScreenWritesFewFramesOnTheClock();
    void pointerMovesMakeFramesOnlyInside_data();
    void pointerMovesMakeFramesOnlyInside();
    void killDuringStillStretchKeepsItsTail();
    void pausesAreLeftOut_data();
    void pausesAreLeftOut();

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
    // At least four of the six seconds are there.
    const double seconds = videoStream(info).value("duration").toString().toDouble();
    QVERIFY2(seconds >= 4.0, qPrintable(QStringLiteral("%1 s").arg(seconds)));
    QCOMPARE(streamCount(info, "audio"), 1);
    QVERIFY(!decodeFrameRgb(file, 3.5, QSize(640, 480)).isEmpty());
}

// Writes the program's settings file (in the test's own XDG_CONFIG_HOME)
// with this "Audio format", or removes it for none; its path.
static QString useAudioFormatSetting(const QString &value)
{
    const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + "/vidlark.org/Vidlark.conf";
    QFile::remove(path);
    if (value.isEmpty())
        return path;
    QDir().mkpath(QFileInfo(path).path());
    QFile settings(path);
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nAudio%20format=" + value.toUtf8() + "\n");
    return path;
}

void TestMediaVidlarkRec::soundAndPictureAgree_data()
{
    QTest::addColumn<QString>("setting"); // "Audio format" in the settings file; empty: not set
    QTest::addColumn<QString>("codecName");
    QTest::newRow("AAC by default") << QString() << "aac";
    QTest::newRow("MP3 from the setting") << "MP3"
                                          << "mp3";
}

void TestMediaVidlarkRec::soundAndPictureAgree()
{
    // The window turns white and a burst reaches the sink whose monitor is
    // recorded at the same moment, 2.5 s in: the file must show and play
    // them together, whatever delay the monitor has before it first
    // delivers sound, in either sound format.
    QFETCH(QString, setting);
    QFETCH(QString, codecName);
    const QString flashburst = qEnvironmentVariable("FLASHBURST");
    QVERIFY2(QFile::exists(flashburst), qPrintable(flashburst));
    const QString settingsPath = useAudioFormatSetting(setting);
    auto removeSettings = qScopeGuard([&] { QFile::remove(settingsPath); });
    const QString file = m_dir.filePath(QStringLiteral("sync-%1.mp4").arg(codecName));
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "600,300,320,240", "--seconds", "5", "--latency", "20", "--sound", file});
    QVERIFY(rec.waitForStarted());
    QProcess flash;
    flash.start(flashburst, {"600,300,320,240", "vsink", "2500"});
    QVERIFY(flash.waitForFinished(15000));
    QVERIFY2(flash.exitCode() == 0, flash.readAllStandardError().constData());
    QVERIFY(rec.waitForFinished(20000));
    QVERIFY2(rec.exitCode() == 0, rec.readAllStandardError().constData());
    QCOMPARE(audioStream(probe(file)).value("codec_name").toString(), codecName);

    const QVector<double> picture = brightChanges(file);
    const QVector<double> sound = loudOnsets(file, 1.0);
    QCOMPARE(picture.size(), 1);
    QCOMPARE(sound.size(), 1);
    const double offsetMs = (sound.first() - picture.first()) * 1000;
    qInfo("flash at %.3f s, burst at %.3f s: sound %+.0f ms from the picture", picture.first(), sound.first(),
          offsetMs);
    QVERIFY2(std::abs(offsetMs) <= 100, qPrintable(QStringLiteral("%1 ms").arg(offsetMs)));
    // Players place the sound by its packets' time stamps, not by counting
    // samples: the burst must be at the same moment both ways (the first
    // packet's priming once made the stamps run 79 ms behind the samples).
    const QVector<double> stamped = loudOnsets(file, 1.0, SoundPlacement::Timestamps);
    QCOMPARE(stamped.size(), 1);
    QVERIFY2(
        std::abs(stamped.first() - sound.first()) < 0.003,
        qPrintable(QStringLiteral("by samples %1 s, by time stamps %2 s").arg(sound.first()).arg(stamped.first())));

    // The two tracks end together, within one frame interval.
    const QJsonObject info = probe(file);
    const double video = videoStream(info).value("duration").toString().toDouble();
    const double audio = audioStream(info).value("duration").toString().toDouble();
    QVERIFY2(std::abs(video - audio) < 0.02,
             qPrintable(QStringLiteral("video %1 s, audio %2 s").arg(video).arg(audio)));
}

void TestMediaVidlarkRec::audioFormatChoice_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("codecName");
    QTest::addColumn<bool>("warned"); // one line on standard error about the setting
    QTest::newRow("the option over the setting") << "MP3" << QStringList {"--audio-format", "aac"} << "aac" << false;
    QTest::newRow("an unknown setting: AAC") << "Vorbis" << QStringList() << "aac" << true;
}

void TestMediaVidlarkRec::audioFormatChoice()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, options);
    QFETCH(QString, codecName);
    QFETCH(bool, warned);
    const QString settingsPath = useAudioFormatSetting(setting);
    auto removeSettings = qScopeGuard([&] { QFile::remove(settingsPath); });
    const QString file = m_dir.filePath("choice.mp4");
    QProcess rec;
    rec.start(vidlarkRecPath(),
              QStringList {"--rect", "0,0,320,240", "--seconds", "1", "--sound"} + options + QStringList {file});
    QVERIFY(rec.waitForFinished(20000));
    const QByteArray errors = rec.readAllStandardError();
    QVERIFY2(rec.exitCode() == 0, errors.constData());
    QCOMPARE(errors.count("\"Audio format\" is \"" + setting.toUtf8() + "\""), warned ? 1 : 0);
    QCOMPARE(audioStream(probe(file)).value("codec_name").toString(), codecName);
}

void TestMediaVidlarkRec::signalEndsWithCompleteFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("noise"); // a big file whose finishing takes long
    QTest::newRow("SIGINT") << int(SIGINT) << QRect(10, 10, 320, 240) << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << QRect(10, 10, 320, 240) << false;
    QTest::newRow("SIGINT, big file") << int(SIGINT) << QRect(0, 0, 1280, 720) << true;
}

void TestMediaVidlarkRec::signalEndsWithCompleteFile()
{
    QFETCH(int, signal);
    QFETCH(QRect, area);
    QFETCH(bool, noise);
    NoiseWindow noiseWindow;
    if (noise) {
        noiseWindow.setGeometry(area);
        noiseWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&noiseWindow));
        noiseWindow.startChanging();
    }
    const QString file = m_dir.filePath(QStringLiteral("signal%1-%2.mp4").arg(signal).arg(area.width()));
    const QString rect = QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", rect, "--seconds", "60", "--latency", "33", file});
    QVERIFY(rec.waitForStarted());
    QTest::qWait(2000);
    noiseWindow.stopChanging();
    ::kill(pid_t(rec.processId()), signal);
    QVERIFY(rec.waitForFinished(60000));
    const QByteArray out = rec.readAllStandardOutput();
    QCOMPARE(rec.exitStatus(), QProcess::NormalExit);
    QVERIFY2(rec.exitCode() == 0, qPrintable(QString::fromLocal8Bit(rec.readAllStandardError())));
    const QMap<QString, qint64> stats = recStatistics(out);
    QVERIFY2(stats.contains("frames captured") && stats.contains("frames repeated") && stats.contains("frames skipped"),
             out.constData());
    qInfo("finishing after the signal took %lld ms", stats.value("stop took"));

    // Exited: whole at once, every frame it wrote in the index and decoding.
    const QString unfinished = unfinishedReason(file);
    QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished));
    QString error;
    const QJsonObject probed = probe(file, &error, true);
    const QJsonObject v = videoStream(probed);
    QVERIFY2(!v.isEmpty(), qPrintable(error));
    // As long as it recorded, from its first grab (later than the start of
    // the program on a busy machine) to the signal: the file's length, to
    // its last picture (the picture track's own length counts decoding
    // times, short when the encoder fell far behind).
    const double recorded = (stats.value("stopped at") - stats.value("started at")) / 1000.0;
    const double duration = probed.value("format").toObject().value("duration").toString().toDouble();
    QVERIFY2(recorded > 0.5 && std::abs(duration - recorded) < 0.5,
             qPrintable(QStringLiteral("%1 s of %2 s recorded").arg(duration).arg(recorded)));
    QCOMPARE(v.value("nb_frames").toString().toLongLong(), stats.value("frames written"));
    QCOMPARE(v.value("nb_read_frames").toString().toLongLong(), stats.value("frames written"));
    // Every picture sits on the 33 ms tick grid.
    const QVector<double> times = videoFrameTimes(file);
    QVERIFY(!times.isEmpty());
    for (double t : times) {
        const double ticks = t / 0.033;
        QVERIFY2(std::abs(ticks - std::round(ticks)) < 0.05, qPrintable(QStringLiteral("frame at %1 s").arg(t)));
    }
}

void TestMediaVidlarkRec::failuresExitNonZero_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("words");
    QTest::newRow("no area") << QStringList {"--seconds", "1", "x.mp4"} << 2 << "--rect";
    QTest::newRow("area off the screen") << QStringList {"--rect", "1900,1000,100,100", "--seconds", "1", "@dir/x.mp4"}
                                         << 1 << "not inside the screen";
    QTest::newRow("odd size") << QStringList {"--rect", "0,0,101,100", "--seconds", "1", "@dir/x.mp4"} << 1 << "odd";
    QTest::newRow("missing folder") << QStringList {"--rect", "0,0,100,100", "--seconds", "1", "@dir/none/x.mp4"} << 1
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

void TestMediaVidlarkRec::stillScreenWritesFewFramesOnTheClock_data()
{
    QTest::addColumn<bool>("withoutDamage");
    QTest::newRow("DAMAGE reports changes") << false;
    QTest::newRow("no DAMAGE: pictures compared") << true;
}

void TestMediaVidlarkRec::stillScreenWritesFewFramesOnTheClock()
{
    // A still black window turns white for 300 ms about 2.2 s into a 5 s
    // recording at 30 ticks a second: the file holds far fewer frames than
    // ticks, lasts as long as the recording, shows the change at the tick
    // after it was drawn and decodes.
    QFETCH(bool, withoutDamage);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<OwnXvfb> server;
    if (withoutDamage) {
        server = std::make_unique<OwnXvfb>(QStringList {"-extension", "DAMAGE"});
        QVERIFY2(!server->display().isEmpty(), "Xvfb did not start");
        QVERIFY(!displayHasExtension(server->display(), "DAMAGE"));
        env.insert("DISPLAY", QString::fromLatin1(server->display()));
    } else {
        QVERIFY(displayHasExtension(qgetenv("DISPLAY"), "DAMAGE"));
    }
    const QString flashburst = qEnvironmentVariable("FLASHBURST");
    const QString file = m_dir.filePath(QStringLiteral("still%1.mp4").arg(int(withoutDamage)));
    QProcess flash;
    flash.setProcessEnvironment(env);
    flash.start(flashburst, {"200,200,320,240", "vsink", "2500"});
    QVERIFY(flash.waitForStarted());
    QTest::qWait(300);
    QProcess rec;
    rec.setProcessEnvironment(env);
    rec.start(vidlarkRecPath(), {"--rect", "200,200,320,240", "--seconds", "5", "--latency", "33", file});
    QVERIFY(flash.waitForFinished(15000));
    QVERIFY2(flash.exitCode() == 0, flash.readAllStandardError().constData());
    QVERIFY(rec.waitForFinished(20000));
    QVERIFY2(rec.exitCode() == 0, rec.readAllStandardError().constData());
    const QMap<QString, qint64> stats = recStatistics(rec.readAllStandardOutput());

    const qint64 ticks = stats.value("frames captured");
    const qint64 written = stats.value("frames written");
    QVERIFY2(ticks >= 100 && written * 2 <= ticks,
             qPrintable(QStringLiteral("%1 frames written for %2 ticks").arg(written).arg(ticks)));
    const double recorded = (stats.value("stopped at") - stats.value("started at")) / 1000.0;
    const double seconds = videoStream(probe(file)).value("duration").toString().toDouble();
    // One tick, and the millisecond the times are rounded to.
    QVERIFY2(std::abs(seconds - recorded) <= 0.035,
             qPrintable(QStringLiteral("%1 s in the file, %2 s recorded").arg(seconds).arg(recorded)));
    const QString errors = decodeErrors(file);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    // The change shows from the first tick after it was drawn.
    const double drawnAt = (flashTimeMs(flash.readAllStandardOutput()) - stats.value("started at")) / 1000.0;
    const QVector<double> shown = brightChanges(file);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first() >= drawnAt - 0.01 && shown.first() <= drawnAt + 0.033 + 0.01,
             qPrintable(QStringLiteral("drawn at %1 s, shown at %2 s").arg(drawnAt).arg(shown.first())));
}

void TestMediaVidlarkRec::pointerMovesMakeFramesOnlyInside_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<bool>("inside");
    QTest::newRow("inside the area") << QPoint(700, 300) << true;
    QTest::newRow("outside the area") << QPoint(100, 700) << false;
}

void TestMediaVidlarkRec::pointerMovesMakeFramesOnlyInside()
{
    // The area shows only the still desktop; the pointer wanders for three
    // seconds, faster than the 30 ticks a second.
    QFETCH(QPoint, from);
    QFETCH(bool, inside);
    const QString file = m_dir.filePath(QStringLiteral("pointer%1.mp4").arg(int(inside)));
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "600,200,320,240", "--seconds", "3", "--latency", "33", file});
    QVERIFY(rec.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; clock.elapsed() < 3500; ++step) {
        QCursor::setPos(from + QPoint((step % 20) * 6, (step % 7) * 5));
        QTest::qWait(15);
    }
    // It may have ended while the pointer was still moving.
    QVERIFY(rec.state() == QProcess::NotRunning || rec.waitForFinished(20000));
    QVERIFY2(rec.exitCode() == 0, rec.readAllStandardError().constData());
    const QMap<QString, qint64> stats = recStatistics(rec.readAllStandardOutput());
    const qint64 ticks = stats.value("frames captured");
    const qint64 unchanged = stats.value("frames unchanged");
    QVERIFY(ticks >= 60);
    if (inside)
        QVERIFY2(unchanged * 4 <= ticks,
                 qPrintable(QStringLiteral("%1 of %2 ticks unchanged").arg(unchanged).arg(ticks)));
    else
        QVERIFY2(unchanged * 2 >= ticks,
                 qPrintable(QStringLiteral("%1 of %2 ticks unchanged").arg(unchanged).arg(ticks)));
    const QString errors = decodeErrors(file);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestMediaVidlarkRec::killDuringStillStretchKeepsItsTail()
{
    const QString file = m_dir.filePath("stillkilled.mp4");
    QProcess rec;
    rec.start(vidlarkRecPath(), {"--rect", "1000,100,320,240", "--seconds", "60", file});
    QVERIFY(rec.waitForStarted());
    // The file appears when the recording starts. A still screen: all but
    // the last second of the ten is kept.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);
    QTest::qWait(10000);
    rec.kill();
    rec.waitForFinished();
    const double seconds = videoStream(probe(file)).value("duration").toString().toDouble();
    QVERIFY2(seconds >= 9.0, qPrintable(QStringLiteral("%1 s kept").arg(seconds)));
    // Of 200 ticks: the encoder's start (three pictures, then the four it
    // holds) and a repeat every 650 ms, not the encoder's held count or
    // more every second (that was about 28).
    const qsizetype frames = videoFrameTimes(file).size();
    QVERIFY2(frames <= 24, qPrintable(QStringLiteral("%1 frames in %2 s").arg(frames).arg(seconds)));
    const QString errors = decodeErrors(file);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void TestMediaVidlarkRec::pausesAreLeftOut_data()
{
    // 6 s recorded at 50 ticks a second; a flash with its burst before the
    // pauses and one after them (flashburst's first flash and period, ms
    // from its start, which is the recorder's within a few ms). The first
    // comes once the sink's monitor, slow to deliver at first in a fresh
    // sound server, surely does.
    QTest::addColumn<QStringList>("pauses");
    QTest::addColumn<int>("firstFlashMs");
    QTest::addColumn<int>("flashPeriodMs");
    QTest::newRow("3 s, a pause of 2 s, 3 s") << QStringList {"--pause-at", "3:2"} << 2500 << 4300;
    QStringList ten;
    for (int n = 0; n < 10; ++n)
        ten << "--pause-at" << QStringLiteral("%1:0.3").arg(2.8 + n * 0.2);
    QTest::newRow("ten pauses in a row") << ten << 2500 << 6100;
}

void TestMediaVidlarkRec::pausesAreLeftOut()
{
    // The paused time is not in the file: it lasts the 6 s recorded, the
    // flash after the pauses is where its time less the pauses puts it,
    // sound and picture agree there as before them, and both tracks end
    // together.
    QFETCH(QStringList, pauses);
    QFETCH(int, firstFlashMs);
    QFETCH(int, flashPeriodMs);
    const double tickSeconds = 0.02;
    const QString file = m_dir.filePath(QStringLiteral("paused-%1.mp4").arg(pauses.size()));
    QProcess rec;
    rec.start(vidlarkRecPath(),
              QStringList {"--rect", "600,300,320,240", "--seconds", "6", "--latency", "20", "--sound"} + pauses
                  + QStringList {file});
    QVERIFY(rec.waitForStarted());
    QProcess flash;
    flash.start(qEnvironmentVariable("FLASHBURST"),
                {"600,300,320,240", "vsink", QString::number(firstFlashMs), QString::number(flashPeriodMs), "2"});
    QVERIFY(flash.waitForFinished(20000));
    QVERIFY2(flash.exitCode() == 0, flash.readAllStandardError().constData());
    QVERIFY(rec.waitForFinished(20000));
    QVERIFY2(rec.exitCode() == 0, rec.readAllStandardError().constData());
    const QMap<QString, qint64> stats = recStatistics(rec.readAllStandardOutput());
    const QVector<double> flashedMs = flashTimesMs(flash.readAllStandardOutput());
    QCOMPARE(flashedMs.size(), 2);

    const QJsonObject info = probe(file);
    const double video = videoStream(info).value("duration").toString().toDouble();
    const double audio = audioStream(info).value("duration").toString().toDouble();
    QVERIFY2(std::abs(video - 6.0) <= tickSeconds + 0.001, qPrintable(QStringLiteral("%1 s").arg(video)));
    QVERIFY2(std::abs(video - audio) < tickSeconds,
             qPrintable(QStringLiteral("video %1 s, audio %2 s").arg(video).arg(audio)));
    // All the pauses, each as long as asked: timers come late, not early.
    const double pausedAsked = (pauses.size() / 2) * QString(pauses.at(1)).section(':', 1).toDouble();
    const double paused = stats.value("paused") / 1000.0;
    QVERIFY2(paused >= pausedAsked - 0.01 && paused <= pausedAsked + 0.25,
             qPrintable(QStringLiteral("%1 s paused").arg(paused)));

    const QVector<double> picture = brightChanges(file);
    const QVector<double> sound = loudOnsets(file, 1.0);
    const double expectedBefore = (flashedMs.at(0) - stats.value("started at")) / 1000.0;
    const double expectedAfter = (flashedMs.at(1) - stats.value("started at") - stats.value("paused")) / 1000.0;
    const auto list = [](const QVector<double> &times) {
        QStringList words;
        for (double t : times)
            words << QString::number(t, 'f', 3);
        return words.join(QLatin1String(", "));
    };
    qInfo("flashes drawn at %.3f s and %.3f s of the file's time; shown at %s s, heard at %s s", expectedBefore,
          expectedAfter, qPrintable(list(picture)), qPrintable(list(sound)));
    QCOMPARE(picture.size(), 2);
    QCOMPARE(sound.size(), 2);
    const double before = (sound.at(0) - picture.at(0)) * 1000;
    const double after = (sound.at(1) - picture.at(1)) * 1000;
    qInfo("sound %+.0f ms from the picture before the pauses, %+.0f ms after", before, after);
    // Drawn after a tick, shown from the next one. flashburst stamps the
    // flash once the X server has drawn it, up to a few tens of ms late on
    // a busy machine, never early.
    QVERIFY2(picture.at(1) >= expectedAfter - 0.03 && picture.at(1) <= expectedAfter + 2 * tickSeconds,
             qPrintable(QStringLiteral("%1 s").arg(picture.at(1))));
    QVERIFY2(std::abs(after) <= 40, qPrintable(QStringLiteral("%1 ms").arg(after)));
    QVERIFY2(std::abs(after - before) <= 40, qPrintable(QStringLiteral("%1 ms, then %2 ms").arg(before).arg(after)));
}

QTEST_MAIN(TestMediaVidlarkRec)
#include "tst_mediavidlarkrec.moc"
