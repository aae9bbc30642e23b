// Real recordings of the test desktop through the engine's public classes,
// configured the way the capture overlay configures them, checked with
// ffprobe, decoded pictures and decoded sound.

#include "BlocksWindow.h"
#include "MediaTestSupport.h"

#include "AudioGrabber.h"
#include "Encoder.h"
#include "Mp4Finisher.h"
#include "Recorder.h"
#include "RecordingPreset.h"
#include "ScreenGrabber.h"

#include <QCursor>
#include <QDir>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <QtTest>

using namespace mediatest;

namespace {

// The engine objects, owned as the capture overlay owns them and set up by
// the same preset.
struct EngineSet {
    QObject owner;
    ScreenGrabber *screen = new ScreenGrabber(&owner);
    AudioGrabber *audio = new AudioGrabber(&owner);
    Recorder *recorder = new Recorder(&owner);

    EngineSet()
    {
        RecordingPreset::configure(recorder, screen, audio);
        recorder->setImageGrabber(screen);
        recorder->setAudioGrabber(audio);
    }

    void prepare(const QString &path, const QRect &rect, bool withSound)
    {
        recorder->encoder()->setFilePath(path);
        screen->setCaptureRect(rect);
        recorder->encoder()->setVideoSize(rect.size());
        recorder->encoder()->setEncodingMode(withSound ? Encoder::VideoAudioMode : Encoder::VideoMode);
    }

    // stop() returns at once; the file is complete once finished() came.
    bool stopAndWait()
    {
        QSignalSpy finished(recorder, &Recorder::finished);
        recorder->stop();
        return !recorder->isFinishing() || finished.wait(20000);
    }

    // Records for `ms` and returns the first error text, empty on success.
    QString record(const QString &path, const QRect &rect, bool withSound, int ms)
    {
        QString error;
        auto take = [&error](const QString &e) {
            if (error.isEmpty())
                error = e;
        };
        QMetaObject::Connection c1 = QObject::connect(recorder->encoder(), &Encoder::error, &owner,
                                                      [&] { take(recorder->encoder()->errorString()); });
        QMetaObject::Connection c2 =
            QObject::connect(screen, &AbstractGrabber::error, &owner, [&] { take(screen->errorString()); });
        QMetaObject::Connection c3 =
            QObject::connect(audio, &AbstractGrabber::error, &owner, [&] { take(audio->errorString()); });
        prepare(path, rect, withSound);
        recorder->start();
        QTest::qWait(ms);
        if (!stopAndWait())
            take(QStringLiteral("the file was not finished in time"));
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        QObject::disconnect(c3);
        return error;
    }
};

} // namespace

class TestMediaRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void blocksAppearWhereTheyAre();
    void soundTrack_data();
    void soundTrack();
    void videoModeLeavesTheAudioGrabberAlone();
    void frameRateFollowsLatency_data();
    void frameRateFollowsLatency();
    void stopReturnsAtOnceAndFinishedMeansComplete();
    void startWhileFinishingWaitsForTheFile_data();
    void startWhileFinishingWaitsForTheFile();
    void faultsAreReportedAndRecoverable_data();
    void faultsAreReportedAndRecoverable();
    void grabbersDeletedWhileRecording();
    void fullDiskStopsTheRecording();
    void grabberDeletedWhileRecording();
    void repeatedRecordingsLeakNothing();
    void finishingKeepsTheOriginalOnReadError();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    EngineSet *m_engine = nullptr;
    BlocksWindow *m_blocks = nullptr;
    const QRect m_blocksRect {400, 300, 400, 300};
};

void TestMediaRecording::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateHome(m_dir.path());
    QVERIFY2(!qgetenv("DISPLAY").isEmpty(), "run inside tests/desktop/with-desktop.sh");
    m_engine = new EngineSet;
    m_blocks = new BlocksWindow;
    m_blocks->setGeometry(m_blocksRect);
    m_blocks->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_blocks));
    QTest::qWait(300);
}

void TestMediaRecording::cleanupTestCase()
{
    delete m_engine;
    delete m_blocks;
}

void TestMediaRecording::blocksAppearWhereTheyAre()
{
    // An area straddling the window, away from the screen's origin.
    const QRect area(300, 240, 600, 400);
    const QPoint windowInArea = m_blocksRect.topLeft() - area.topLeft();
    // The pointer rests inside the red block, away from its centre.
    const QPoint pointer = m_blocksRect.topLeft() + QPoint(30, 30);
    QCursor::setPos(pointer);
    QTest::qWait(200);

    const QString file = path("blocks.mp4");
    QCOMPARE(m_engine->record(file, area, false, 1500), QString());

    QString error;
    const QJsonObject info = probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    const QJsonObject v = videoStream(info);
    QCOMPARE(v.value("codec_name").toString(), QStringLiteral("h264"));
    QCOMPARE(v.value("width").toInt(), area.width());
    QCOMPARE(v.value("height").toInt(), area.height());
    QCOMPARE(v.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
    QCOMPARE(v.value("color_space").toString(), QStringLiteral("bt709"));
    QCOMPARE(v.value("color_range").toString(), QStringLiteral("tv"));
    // Lossy, as the preset means it: x264 switches to its lossless profile
    // for a quantizer of 0, and it writes the rate control it used into the
    // stream itself.
    QVERIFY2(v.value("profile").toString() != QStringLiteral("High 4:4:4 Predictive"),
             qPrintable(v.value("profile").toString()));
    QFile encoded(file);
    QVERIFY(encoded.open(QIODevice::ReadOnly));
    const QByteArray bytes = encoded.readAll();
    const int settingsAt = bytes.indexOf("x264 - core");
    QVERIFY(settingsAt >= 0);
    const QByteArray settings = bytes.mid(settingsAt, 4096);
    QVERIFY2(settings.contains(" rc=crf ") && settings.contains(" crf=23.0 "), settings.constData());

    const QByteArray rgb = decodeFrameRgb(file, 0.8, area.size());
    QVERIFY(!rgb.isEmpty());
    const int bw = m_blocksRect.width() / 2, bh = m_blocksRect.height() / 2;
    const QPoint centres[4] = {
        {bw / 2, bh / 2}, {bw + bw / 2, bh / 2}, {bw / 2, bh + bh / 2}, {bw + bw / 2, bh + bh / 2}};
    for (int i = 0; i < 4; ++i) {
        const QPoint c = windowInArea + centres[i];
        const QRgb got = averageColour(rgb, area.size(), c.x(), c.y(), 4);
        QVERIFY2(coloursClose(got, kBlockColours[i].rgb(), 28),
                 qPrintable(QStringLiteral("block %1 at (%2, %3): got %4, want %5")
                                .arg(i)
                                .arg(c.x())
                                .arg(c.y())
                                .arg(QColor(got).name(), kBlockColours[i].name())));
    }

    // The pointer is drawn: just below and right of its hot spot the red
    // block is covered by the arrow's pixels.
    const QPoint hot = pointer - area.topLeft();
    int notRed = 0;
    for (int dy = 1; dy < 12; ++dy) {
        for (int dx = 1; dx < 6; ++dx) {
            if (!coloursClose(averageColour(rgb, area.size(), hot.x() + dx, hot.y() + dy, 0), kBlockColours[0].rgb(),
                              60))
                ++notRed;
        }
    }
    QVERIFY2(notRed >= 5, qPrintable(QStringLiteral("only %1 pointer pixels").arg(notRed)));
    QCursor::setPos(0, 0);
}

void TestMediaRecording::soundTrack_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<QString>("codecName");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("rate");
    // AAC-LC in an 'mp4a' entry: the "mp4a.40.2" that browsers and phones play.
    QTest::newRow("AAC, the preset's") << int(EncoderGlobal::AAC) << "aac"
                                       << "LC"
                                       << "48000";
    QTest::newRow("MP3, chosen") << int(EncoderGlobal::MP3) << "mp3"
                                 << ""
                                 << "44100";
}

void TestMediaRecording::soundTrack()
{
    QFETCH(int, codec);
    QFETCH(QString, codecName);
    QFETCH(QString, profile);
    QFETCH(QString, rate);
    const QString tone = path("tone.wav");
    QVERIFY(writeToneWav(tone, 440, 10));
    QProcess player;
    player.start("paplay", {"--latency-msec=20", "-d", "vsink", tone});
    QVERIFY(player.waitForStarted());
    QTest::qWait(300);

    const QString file = path(QStringLiteral("sound-%1.mp4").arg(codecName));
    RecordingPreset::setAudioCodec(m_engine->recorder, m_engine->audio, EncoderGlobal::AudioCodec(codec));
    const QString recorded = m_engine->record(file, QRect(0, 0, 320, 240), true, 3000);
    RecordingPreset::setAudioCodec(m_engine->recorder, m_engine->audio, EncoderGlobal::AAC);
    player.kill();
    player.waitForFinished();
    QCOMPARE(recorded, QString());

    QString error;
    const QJsonObject info = probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    QCOMPARE(streamCount(info, "audio"), 1);
    const QJsonObject a = audioStream(info);
    QCOMPARE(a.value("codec_name").toString(), codecName);
    QCOMPARE(a.value("codec_tag_string").toString(), QStringLiteral("mp4a"));
    if (!profile.isEmpty())
        QCOMPARE(a.value("profile").toString(), profile);
    QCOMPARE(a.value("sample_rate").toString(), rate);
    QCOMPARE(a.value("channels").toInt(), 2);
    const double audioSeconds = a.value("duration").toString().toDouble();
    const double videoSeconds = videoStream(info).value("duration").toString().toDouble();
    QVERIFY2(qAbs(audioSeconds - videoSeconds) < 0.3,
             qPrintable(QStringLiteral("audio %1 s, video %2 s").arg(audioSeconds).arg(videoSeconds)));

    // The tone is there: the last second and a half is loud, not silence.
    const QVector<qint16> samples = decodeAudioMono(file);
    QVERIFY(samples.size() > 8000 * 2);
    const double level = rms(samples, samples.size() - 12000, samples.size() - 800);
    QVERIFY2(level > 2000, qPrintable(QStringLiteral("RMS %1").arg(level)));
}

void TestMediaRecording::videoModeLeavesTheAudioGrabberAlone()
{
    // The audio grabber stays attached after a recording with sound; in
    // VideoMode it must not be opened: with no sound server, no error comes.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const QString file = path("nosound.mp4");
    const QString error = m_engine->record(file, QRect(8, 8, 160, 120), false, 800);
    qputenv("PULSE_SERVER", saved);
    QCOMPARE(error, QString());
    const QJsonObject info = probe(file);
    QCOMPARE(streamCount(info, "video"), 1);
    QCOMPARE(streamCount(info, "audio"), 0);
}

void TestMediaRecording::frameRateFollowsLatency_data()
{
    QTest::addColumn<int>("latency");
    QTest::addColumn<QString>("rate");
    QTest::newRow("50 ms: 20 fps") << 50 << "20/1";
    QTest::newRow("33 ms: about 30 fps") << 33 << "1000/33";
    QTest::newRow("100 ms: 10 fps") << 100 << "10/1";
}

void TestMediaRecording::frameRateFollowsLatency()
{
    QFETCH(int, latency);
    QFETCH(QString, rate);
    // With a constant rate every tick is a frame, changed or not.
    m_engine->screen->setLatency(latency);
    m_engine->screen->setConstantFrameRate(true);
    const QString file = path(QStringLiteral("rate%1.mp4").arg(latency));
    const QString error = m_engine->record(file, QRect(100, 100, 320, 240), false, 2000);
    const Recorder::Statistics stats = m_engine->recorder->statistics();
    m_engine->screen->setLatency(RecordingPreset::kLatencyMs);
    m_engine->screen->setConstantFrameRate(false);
    QCOMPARE(error, QString());

    const QJsonObject v = videoStream(probe(file, nullptr, true));
    QCOMPARE(v.value("r_frame_rate").toString(), rate);
    const int frames = v.value("nb_read_frames").toString().toInt();
    const double seconds = v.value("duration").toString().toDouble();
    const double fps = 1000.0 / latency;
    // Two seconds between start() and stop(), less the time the sources
    // and the encoder take to open.
    QVERIFY2(seconds > 1.4 && seconds < 2.3, qPrintable(QString::number(seconds)));
    QVERIFY2(qAbs(frames - seconds * fps) <= 1.5,
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(frames).arg(seconds)));
    QCOMPARE(stats.framesWritten, qint64(frames));
    // Every frame written was grabbed or repeats one (a grab still queued
    // when a busy machine is stopped may be dropped).
    QVERIFY(stats.framesCaptured + stats.framesRepeated >= stats.framesWritten);
    QVERIFY(stats.framesCaptured > 0);
}

void TestMediaRecording::stopReturnsAtOnceAndFinishedMeansComplete()
{
    const QString file = path("indexed.mp4");
    Recorder *recorder = m_engine->recorder;
    m_engine->prepare(file, QRect(40, 40, 256, 128), true);
    recorder->start();
    QVERIFY(recorder->isRecording());
    QVERIFY(!recorder->isFinishing());
    QTest::qWait(1200);
    QSignalSpy finished(recorder, &Recorder::finished);
    recorder->stop();
    // The file is finished on the engine's thread; the news is queued.
    QVERIFY(!recorder->isRecording());
    QVERIFY(recorder->isFinishing());
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(20000));
    QVERIFY(!recorder->isFinishing());

    // Read at once, with nothing done since finished() came.
    const QString unfinished = unfinishedReason(file);
    QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished));
    QString error;
    QVERIFY2(!probe(file, &error).isEmpty(), qPrintable(error));
    // The working file beside it is gone.
    const QStringList hidden = QDir(m_dir.path()).entryList({".indexed.mp4*"}, QDir::Hidden | QDir::Files);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(' ')));
}

enum class Fault {
    MissingFolder,
    FileAsFolder,
    ReadOnlyPlace,
    ZeroRect,
    OffScreenRect,
    NegativeRect,
    NoDisplay,
    BogusDisplay,
    NoAudioServer,
    NoAudioGrabber,
    OddSize,
    OddSizeWithoutDisplay,
    UnknownCodec,
};
Q_DECLARE_METATYPE(Fault)

enum class Source { Encoder, Screen, Audio };
Q_DECLARE_METATYPE(Source)

void TestMediaRecording::startWhileFinishingWaitsForTheFile_data()
{
    QTest::addColumn<int>("secondMs"); // how long the second one records
    QTest::newRow("records on") << 800;
    QTest::newRow("stopped before it began") << 0;
}

void TestMediaRecording::startWhileFinishingWaitsForTheFile()
{
    // The overlay records to one path every time: a recording started
    // while the previous one is being finished must neither write into
    // that file nor have it renamed over its own.
    QFETCH(int, secondMs);
    EngineSet &e = *m_engine;
    const QString file = path("same-path.mp4");
    QSignalSpy errors(e.recorder->encoder(), &Encoder::error);
    QSignalSpy finished(e.recorder, &Recorder::finished);
    e.prepare(file, QRect(0, 0, 640, 480), true);
    e.recorder->start();
    QTest::qWait(1500);
    e.recorder->stop();
    e.prepare(file, QRect(100, 100, 320, 240), false);
    e.recorder->start();
    QVERIFY(e.recorder->isFinishing());
    QVERIFY(!e.recorder->isRecording());
    if (secondMs > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(e.recorder->isRecording(), 10000);
        QTest::qWait(secondMs);
    }
    e.recorder->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!e.recorder->isFinishing(), 20000);
    // Idle once: after the second recording, not in between.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 0);

    const QString unfinished = unfinishedReason(file);
    QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished));
    QString error;
    const QJsonObject info = probe(file, &error, true);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    QCOMPARE(videoStream(info).value("width").toInt(), 320);
    QCOMPARE(streamCount(info, "audio"), 0);
    QVERIFY(videoStream(info).value("nb_read_frames").toString().toInt() > 0);
}

// The recording copies what the grabbers describe when it starts and is
// owned by the recorder alone: grabbers deleted under it (as an owner
// tearing down in the wrong order would) neither end it nor leave its
// threads reporting into freed objects; it runs to the stop.
void TestMediaRecording::grabbersDeletedWhileRecording()
{
    QObject owner;
    auto *recorder = new Recorder(&owner);
    auto *screen = new ScreenGrabber;
    auto *audio = new AudioGrabber;
    RecordingPreset::configure(recorder, screen, audio);
    recorder->setImageGrabber(screen);
    recorder->setAudioGrabber(audio);
    const QString file = path("grabbers-deleted.mp4");
    recorder->encoder()->setFilePath(file);
    screen->setCaptureRect(QRect(64, 64, 320, 240));
    recorder->encoder()->setVideoSize(QSize(320, 240));
    recorder->encoder()->setEncodingMode(Encoder::VideoAudioMode);
    QSignalSpy encoderErrors(recorder->encoder(), &Encoder::error);

    recorder->start();
    QTest::qWait(600);
    delete screen;
    delete audio;
    QTest::qWait(1200);
    QVERIFY(recorder->isRecording());
    QSignalSpy finished(recorder, &Recorder::finished);
    recorder->stop();
    QVERIFY(finished.wait(20000));
    QCOMPARE(encoderErrors.count(), 0);

    QString error;
    const QJsonObject info = probe(file, &error, true);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    QCOMPARE(streamCount(info, "audio"), 1);
    // Recorded to the stop, not to the grabbers' end.
    QVERIFY2(videoStream(info).value("duration").toString().toDouble() > 1.5,
             qPrintable(videoStream(info).value("duration").toString()));
}

void TestMediaRecording::faultsAreReportedAndRecoverable_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Source>("source");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("words");
    const int fileError = Encoder::FileError, invalid = Encoder::InvalidSettingsError;
    QTest::newRow("folder does not exist")
        << Fault::MissingFolder << Source::Encoder << fileError << QStringList {"@path", "No such file or directory"};
    // Root ignores permission bits, so an unwritable folder is made of a
    // file standing where a folder should be.
    QTest::newRow("folder is a file") << Fault::FileAsFolder << Source::Encoder << fileError
                                      << QStringList {"/etc/passwd/x.mp4", "Not a directory"};
    QTest::newRow("read-only place") << Fault::ReadOnlyPlace << Source::Encoder << fileError
                                     << QStringList {"/proc/vidlark-test.mp4", "Cannot create"};
    QTest::newRow("zero-sized area") << Fault::ZeroRect << Source::Screen << int(AbstractGrabber::InvalidSettingsError)
                                     << QStringList {"empty"};
    QTest::newRow("area off the screen") << Fault::OffScreenRect << Source::Screen
                                         << int(AbstractGrabber::InvalidSettingsError)
                                         << QStringList {"not inside the screen", "1920x1080"};
    QTest::newRow("area left of the screen")
        << Fault::NegativeRect << Source::Screen << int(AbstractGrabber::InvalidSettingsError)
        << QStringList {"not inside the screen"};
    QTest::newRow("no DISPLAY") << Fault::NoDisplay << Source::Screen << int(AbstractGrabber::NoServerError)
                                << QStringList {"no X11 display", "DISPLAY"};
    QTest::newRow("display not there") << Fault::BogusDisplay << Source::Screen << int(AbstractGrabber::NoServerError)
                                       << QStringList {"no X11 display", ":4711"};
    QTest::newRow("no audio server") << Fault::NoAudioServer << Source::Audio << int(AbstractGrabber::NoServerError)
                                     << QStringList {"No audio server"};
    QTest::newRow("no audio grabber") << Fault::NoAudioGrabber << Source::Encoder << invalid
                                      << QStringList {"no audio grabber"};
    QTest::newRow("odd video size") << Fault::OddSize << Source::Encoder << invalid << QStringList {"301x200", "odd"};
    // A recording that cannot be made is refused before any source is
    // opened: the size, not the missing display.
    QTest::newRow("odd video size, no DISPLAY")
        << Fault::OddSizeWithoutDisplay << Source::Encoder << invalid << QStringList {"301x200", "odd"};
    QTest::newRow("unknown codec") << Fault::UnknownCodec << Source::Encoder << invalid << QStringList {"27", "H.264"};
}

void TestMediaRecording::faultsAreReportedAndRecoverable()
{
    QFETCH(Fault, fault);
    QFETCH(Source, source);
    QFETCH(int, code);
    QFETCH(QStringList, words);

    EngineSet &e = *m_engine;
    QString file = path("fault.mp4");
    QRect rect(64, 64, 320, 240);
    bool sound = false;
    const QByteArray display = qgetenv("DISPLAY"), pulse = qgetenv("PULSE_SERVER");
    switch (fault) {
    case Fault::MissingFolder:
        file = path("no-such-folder/x.mp4");
        break;
    case Fault::FileAsFolder:
        file = "/etc/passwd/x.mp4";
        break;
    case Fault::ReadOnlyPlace:
        file = "/proc/vidlark-test.mp4";
        break;
    case Fault::ZeroRect:
        rect = QRect(100, 100, 0, 0);
        break;
    case Fault::OffScreenRect:
        rect = QRect(1800, 1000, 200, 200);
        break;
    case Fault::NegativeRect:
        rect = QRect(-8, 0, 100, 100);
        break;
    case Fault::NoDisplay:
        qunsetenv("DISPLAY");
        break;
    case Fault::BogusDisplay:
        qputenv("DISPLAY", ":4711");
        break;
    case Fault::NoAudioServer:
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        sound = true;
        break;
    case Fault::NoAudioGrabber:
        e.recorder->setAudioGrabber(nullptr);
        sound = true;
        break;
    case Fault::OddSize:
        rect = QRect(64, 64, 301, 200);
        break;
    case Fault::OddSizeWithoutDisplay:
        rect = QRect(64, 64, 301, 200);
        qunsetenv("DISPLAY");
        break;
    case Fault::UnknownCodec:
        e.recorder->encoder()->setVideoCodec(EncoderGlobal::VideoCodec(27));
        break;
    }
    for (QString &w : words)
        w.replace("@path", file);

    QSignalSpy encoderSpy(e.recorder->encoder(), &Encoder::error);
    QSignalSpy screenSpy(e.screen, &AbstractGrabber::error);
    QSignalSpy audioSpy(e.audio, &AbstractGrabber::error);
    bool onOwnerThread = true;
    auto checkThread = [&onOwnerThread] {
        onOwnerThread = onOwnerThread && QThread::currentThread() == qApp->thread();
    };
    QMetaObject::Connection c1 =
        connect(e.recorder->encoder(), &Encoder::error, this, checkThread, Qt::DirectConnection);
    QMetaObject::Connection c2 = connect(e.screen, &AbstractGrabber::error, this, checkThread, Qt::DirectConnection);
    QMetaObject::Connection c3 = connect(e.audio, &AbstractGrabber::error, this, checkThread, Qt::DirectConnection);

    e.prepare(file, rect, sound);
    e.recorder->start();
    // start() returns before any error is delivered.
    QCOMPARE(encoderSpy.count() + screenSpy.count() + audioSpy.count(), 0);

    QSignalSpy &spy = source == Source::Encoder ? encoderSpy : source == Source::Screen ? screenSpy : audioSpy;
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!e.recorder->isRecording(), 5000);
    QVERIFY(e.stopAndWait());
    disconnect(c1);
    disconnect(c2);
    disconnect(c3);
    qputenv("DISPLAY", display);
    qputenv("PULSE_SERVER", pulse);
    e.recorder->setAudioGrabber(e.audio);
    e.recorder->encoder()->setVideoCodec(EncoderGlobal::H264);

    QVERIFY(onOwnerThread);
    QString text;
    if (source == Source::Encoder) {
        QCOMPARE(int(e.recorder->encoder()->lastError()), code);
        QCOMPARE(spy.at(0).at(0).value<Encoder::Error>(), Encoder::Error(code));
        text = e.recorder->encoder()->errorString();
    } else {
        AbstractGrabber *g = source == Source::Screen ? static_cast<AbstractGrabber *>(e.screen) : e.audio;
        QCOMPARE(int(g->lastError()), code);
        QCOMPARE(spy.at(0).at(0).value<AbstractGrabber::Error>(), AbstractGrabber::Error(code));
        text = g->errorString();
    }
    for (const QString &w : words)
        QVERIFY2(text.contains(w, Qt::CaseInsensitive), qPrintable(QStringLiteral("\"%1\" lacks \"%2\"").arg(text, w)));
    // A screen failure also reaches an owner that only listens to the
    // encoder; a sound failure only comes through the audio grabber.
    if (source == Source::Screen) {
        QCOMPARE(encoderSpy.count(), 1);
        QCOMPARE(e.recorder->encoder()->lastError(), Encoder::GrabberError);
        QCOMPARE(e.recorder->encoder()->errorString(), text);
    }
    if (source == Source::Audio)
        QCOMPARE(encoderSpy.count(), 0);
    // The file's and the settings' failures are the encoder's alone.
    if (source == Source::Encoder)
        QCOMPARE(screenSpy.count(), 0);

    // The same objects record again, and the old error is gone.
    const QString good = path("after-fault.mp4");
    QCOMPARE(e.record(good, QRect(64, 64, 320, 240), sound, 700), QString());
    QCOMPARE(e.recorder->encoder()->lastError(), Encoder::NoError);
    QCOMPARE(e.screen->errorString(), QString());
    const QJsonObject info = probe(good);
    QCOMPARE(streamCount(info, "video"), 1);
    QCOMPARE(streamCount(info, "audio"), sound ? 1 : 0);
}

void TestMediaRecording::fullDiskStopsTheRecording()
{
    // A small private file system, nearly full: the recording runs out of
    // space at its first fragment.
    const QString mountPoint = path("small-disk");
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", mountPoint});
    if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
        QSKIP("cannot mount a small tmpfs here (needs root)");
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", mountPoint}); });
    {
        QFile filler(mountPoint + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(256 * 1024 - 4 * 1024, 'x'));
    }

    EngineSet &e = *m_engine;
    QSignalSpy encoderSpy(e.recorder->encoder(), &Encoder::error);
    const QString file = mountPoint + "/full.mp4";
    // One page is left: the header fits, the first fragment does not.
    e.prepare(file, QRect(300, 240, 600, 400), false);
    e.recorder->start();
    QTRY_VERIFY_WITH_TIMEOUT(encoderSpy.count() > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!e.recorder->isRecording(), 5000);
    QVERIFY(e.stopAndWait());
    QCOMPARE(e.recorder->encoder()->lastError(), Encoder::FileError);
    const QString text = e.recorder->encoder()->errorString();
    QVERIFY2(text.contains(file) && text.contains("No space left on device"), qPrintable(text));
}

void TestMediaRecording::grabberDeletedWhileRecording()
{
    // The owner goes away mid-recording (its children in creation order:
    // grabbers first): the recording ends cleanly with a finished file.
    const QString file = path("orphan.mp4");
    {
        EngineSet e;
        e.prepare(file, QRect(0, 0, 320, 240), true);
        e.recorder->start();
        QTest::qWait(800);
    }
    QString error;
    const QJsonObject info = probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    const QString unfinished = unfinishedReason(file);
    QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished));
}

void TestMediaRecording::repeatedRecordingsLeakNothing()
{
    EngineSet &e = *m_engine;
    const QString file = path("cycle.mp4");
    auto cycle = [&](int i) {
        e.prepare(file, QRect(0, 0, 320, 240), i % 2 == 0);
        e.recorder->start();
        QTest::qWait(150);
        QVERIFY(e.stopAndWait());
    };
    cycle(0); // libraries open what they keep for the process on first use
    const int fds = openFileCount();
    for (int i = 1; i <= 20; ++i)
        cycle(i);
    QCoreApplication::processEvents();
    QCOMPARE(e.recorder->encoder()->lastError(), Encoder::NoError);
    QCOMPARE(openFileCount(), fds);
    // The X server lets go of the last segment when it reads our detach.
    QTRY_COMPARE_WITH_TIMEOUT(sharedMemorySegmentsOf(), 0, 2000);
    QVERIFY(!probe(file).isEmpty());
}

void TestMediaRecording::finishingKeepsTheOriginalOnReadError()
{
    // A crash-safe recording of six one-second fragments whose fourth
    // fragment points its samples before the start of the file: reading
    // fails there with an error that is not the end of the file.
    const QString file = path("damaged.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10", "-t", "6", "-c:v", "libx264",
                  "-g", "10", "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000",
                  file});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    int moof = -1;
    for (int i = 0; i < 4; ++i)
        moof = bytes.indexOf("moof", moof + 1);
    QVERIFY(moof > 0);
    const int trun = bytes.indexOf("trun", moof);
    QVERIFY(trun > moof);
    // The version/flags word, the sample count, then the data offset.
    qToBigEndian<quint32>(0x80000001u, bytes.data() + trun + 12);
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();

    QString error;
    QVERIFY2(!media::finishAsIndexedMp4(file, &error), "a shortened copy replaced the recording");
    QVERIFY2(error.contains(file) && error.contains("Invalid data"), qPrintable(error));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList {".damaged.mp4*"}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestMediaRecording)
#include "tst_mediarecording.moc"
