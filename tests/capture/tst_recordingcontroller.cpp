// The recording without widgets, with the real engine in the test desktop:
// what it adds to the flow of phases. Where the file goes after each way
// out, that the clock stops with the recording, and that every failure
// reaches the overlay as a title and a message.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"
#include "PrivateFolder.h"
#include "RecordingController.h"

#include <QScopeGuard>

namespace {
// 100x60 at (200, 200) of the test desktop's screen.
const QRect area(200, 200, 100, 60);

// What the controller told the overlay, as the overlay would show it.
struct Told {
    bool panel = false;
    bool readers = false;
    bool closed = false;
    QString error;

    QString shown() const
    {
        if (closed)
            return QStringLiteral("closed");
        if (!panel)
            return QStringLiteral("nothing");
        return readers ? QStringLiteral("panel, readers") : QStringLiteral("panel");
    }
};

void listen(RecordingController &controller, Told &told)
{
    QObject::connect(&controller, &RecordingController::stopped, [&told](bool readers) {
        told.panel = true;
        told.readers = readers;
    });
    QObject::connect(&controller, &RecordingController::fileCompleted, [&told] { told.readers = true; });
    QObject::connect(&controller, &RecordingController::closeRequested, [&told] {
        told.closed = true;
        told.panel = told.readers = false;
    });
    QObject::connect(&controller, &RecordingController::failed,
                     [&told](const QString &title, const QString &message) { told.error = title + ": " + message; });
}

QString phaseName(RecordingFlow::Phase phase)
{
    switch (phase) {
    case RecordingFlow::Phase::Idle:
        return QStringLiteral("idle");
    case RecordingFlow::Phase::Recording:
        return QStringLiteral("recording");
    case RecordingFlow::Phase::Finishing:
        return QStringLiteral("finishing");
    case RecordingFlow::Phase::Ready:
        return QStringLiteral("ready");
    }
    return QString();
}

qint64 sizeOf(const QString &path) { return QFileInfo(path).isFile() ? QFileInfo(path).size() : -1; }
} // namespace

class TestRecordingController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void transitions_data();
    void transitions();
    void clockStopsWithTheRecording();
    void pauseLeavesItsTimeOut_data();
    void pauseLeavesItsTimeOut();

private:
    // Runs one word of a row; false when it could not be done.
    bool run(const QString &word, RecordingController &controller, const Told &told);

    QTemporaryDir scratch;
    QString handedOver;
    QByteArray pulseServer;
};

void TestRecordingController::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test desktop (tests/desktop/with-desktop.sh)");
    pulseServer = qgetenv("PULSE_SERVER");
}

void TestRecordingController::cleanup()
{
    qputenv("PULSE_SERVER", pulseServer);
    const QString folder = PrivateFolder::recordingFolder();
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
    QDir(folder).removeRecursively();
    handedOver.clear();
}

void TestRecordingController::transitions_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("shown"); // what the overlay was told to show
    QTest::addColumn<QString>("file"); // where the recording is afterwards
    QTest::addColumn<QString>("error"); // the title of what reached the overlay

    // "start+" records with sound; "record" lets a second pass; "complete"
    // waits for the engine's file; "failure" for an error.
    QTest::newRow("stopped and complete") << "start record stop complete"
                                          << "ready"
                                          << "panel, readers"
                                          << "kept"
                                          << "";
    QTest::newRow("saved, then closed") << "start record stop complete save close"
                                        << "idle"
                                        << "panel, readers"
                                        << "saved"
                                        << "";
    QTest::newRow("handed over, then closed") << "start record stop complete handover close"
                                              << "idle"
                                              << "panel, readers"
                                              << "handed over"
                                              << "";
    QTest::newRow("closed") << "start record stop complete close"
                            << "idle"
                            << "panel, readers"
                            << "kept"
                            << "";
    QTest::newRow("with sound") << "start+ record stop complete"
                                << "ready"
                                << "panel, readers"
                                << "kept"
                                << "";
    QTest::newRow("file cannot be made") << "blocked start failure"
                                         << "idle"
                                         << "closed"
                                         << "none"
                                         << "Encoder error";
    QTest::newRow("no sound server") << "nosound start+ failure"
                                     << "idle"
                                     << "closed"
                                     << "none"
                                     << "Audio capture error";
    QTest::newRow("folder cannot be private") << "nofolder start"
                                              << "idle"
                                              << "nothing"
                                              << "none"
                                              << "Error";
    QTest::newRow("stop without a recording") << "stop"
                                              << "idle"
                                              << "nothing"
                                              << "none"
                                              << "";
}

bool TestRecordingController::run(const QString &word, RecordingController &controller, const Told &told)
{
    const QString folder = PrivateFolder::recordingFolder();
    QString why;
    if (word == "start" || word == "start+")
        return controller.start(word == "start+", area, area.size()) || !told.error.isEmpty();
    if (word == "complete")
        return QTest::qWaitFor([&] { return controller.phase() == RecordingFlow::Phase::Ready; }, 20000);
    if (word == "failure")
        return QTest::qWaitFor([&] { return !told.error.isEmpty(); }, 10000);
    if (word == "save")
        return controller.saveTo(scratch.filePath("saved.mp4"));
    if (word == "handover")
        return !(handedOver = controller.handOver()).isEmpty();
    if (word == "blocked") // a folder where the file should go
        return PrivateFolder::ensure(folder, &why) && QDir().mkdir(folder + "/readyOrNot.mp4");
    if (word == "nofolder") // a file where the folder should go
        return QDir().mkpath(QFileInfo(folder).path()) && QFile(folder).open(QIODevice::WriteOnly);
    if (word == "nosound")
        return qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(scratch.filePath("no-such-socket")));
    if (word == "record")
        QTest::qWait(1000);
    else if (word == "stop")
        controller.stop();
    else if (word == "close")
        controller.close();
    else
        return false;
    return true;
}

void TestRecordingController::transitions()
{
    QFETCH(QString, events);
    QFETCH(QString, phase);
    QFETCH(QString, shown);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFile::remove(scratch.filePath("saved.mp4"));

    Told told;
    RecordingController controller;
    listen(controller, told);
    for (const QString &word : events.split(' '))
        QVERIFY2(run(word, controller, told), qPrintable(word + " did not happen; told: " + told.error));

    QCOMPARE(phaseName(controller.phase()), phase);
    QCOMPARE(told.shown(), shown);
    QVERIFY2(told.error.section(':', 0, 0) == error, qPrintable(told.error));
    const qint64 recorded = sizeOf(controller.filePath());
    if (file == "kept") {
        QVERIFY(recorded > 1000);
    } else if (file == "saved") {
        QCOMPARE(recorded, -1);
        QVERIFY(sizeOf(scratch.filePath("saved.mp4")) > 1000);
    } else if (file == "handed over") {
        QCOMPARE(recorded, -1);
        QVERIFY(sizeOf(handedOver) > 1000);
        QCOMPARE(QFileInfo(handedOver).dir(), QFileInfo(controller.filePath()).dir());
    } else {
        QVERIFY2(recorded <= 0, qPrintable(controller.filePath()));
    }
    if (!error.isEmpty())
        QCOMPARE(controller.recordedSize(), error == "Error" ? QSize(0, 0) : area.size());
}

void TestRecordingController::clockStopsWithTheRecording()
{
    RecordingController controller;
    QStringList clock;
    connect(&controller, &RecordingController::clockChanged, this, [&](const QString &time) { clock << time; });
    QVERIFY(controller.start(false, area, area.size()));
    QCOMPARE(clock, QStringList {"00:00:00"});
    QTRY_COMPARE_WITH_TIMEOUT(clock.size(), 2, 2500);
    QCOMPARE(clock.last(), QString("00:00:01"));
    controller.stop();
    // Two seconds of the one-second tick after the stop: nothing.
    const int atStop = clock.size();
    QTest::qWait(2000);
    QCOMPARE(clock.size(), atStop);
    QVERIFY(QTest::qWaitFor([&] { return controller.phase() == RecordingFlow::Phase::Ready; }, 20000));

    // The next recording counts from zero again.
    controller.close();
    clock.clear();
    QVERIFY(controller.start(false, area, area.size()));
    QCOMPARE(clock, QStringList {"00:00:00"});
    controller.stop();
}

void TestRecordingController::pauseLeavesItsTimeOut_data()
{
    QTest::addColumn<int>("beforeMs"); // recorded before the pause
    QTest::addColumn<int>("afterMs"); // recorded after it
    // 3.2 s recorded in all, the clock's last second 200 ms before the stop.
    QTest::newRow("mid-recording") << 1500 << 1700;
    QTest::newRow("before the engine starts") << 0 << 3200;
}

void TestRecordingController::pauseLeavesItsTimeOut()
{
    // A pause of 2 s: the clock stands still and goes on from where it
    // stood, the file lasts the time recorded, and the stop ends the pause.
    QFETCH(int, beforeMs);
    QFETCH(int, afterMs);
    RecordingController controller;
    QStringList clock;
    QList<bool> paused;
    connect(&controller, &RecordingController::clockChanged, this, [&](const QString &time) { clock << time; });
    connect(&controller, &RecordingController::pausedChanged, this, [&](bool p) { paused << p; });
    QVERIFY(controller.start(true, area, area.size()));
    QTest::qWait(beforeMs);
    controller.togglePause();
    QVERIFY(controller.isPaused());
    const QStringList atPause = clock;
    QTest::qWait(2000);
    QCOMPARE(clock, atPause);
    controller.togglePause();
    QTest::qWait(afterMs);
    controller.stop();
    QCOMPARE(paused, (QList<bool> {true, false}));
    QCOMPARE(clock, (QStringList {"00:00:00", "00:00:01", "00:00:02", "00:00:03"}));
    QVERIFY(QTest::qWaitFor([&] { return controller.phase() == RecordingFlow::Phase::Ready; }, 20000));

    const QJsonObject info = mediatest::probe(controller.filePath());
    const double video = mediatest::videoStream(info).value("duration").toString().toDouble();
    const double audio = mediatest::audioStream(info).value("duration").toString().toDouble();
    // The engine starts after the clock (0.1 s for the overlay to leave,
    // then the sources open), so the file is up to a few tenths shorter;
    // the 2 s paused would show far beyond that.
    QVERIFY2(video > 2.6 && video < 3.3, qPrintable(QStringLiteral("%1 s").arg(video)));
    QVERIFY2(std::abs(video - audio) < 0.05,
             qPrintable(QStringLiteral("video %1 s, audio %2 s").arg(video).arg(audio)));

    // Paused, then stopped: the next recording is not paused.
    controller.close();
    QVERIFY(controller.start(false, area, area.size()));
    controller.togglePause();
    controller.stop();
    QVERIFY(!controller.isPaused());
    QVERIFY(QTest::qWaitFor([&] { return controller.phase() == RecordingFlow::Phase::Ready; }, 20000));
    controller.close();
    QVERIFY(controller.start(false, area, area.size()));
    QVERIFY(!controller.isPaused());
    controller.stop();
    QVERIFY(QTest::qWaitFor([&] { return controller.phase() == RecordingFlow::Phase::Ready; }, 20000));
}

CAPTURE_TEST_MAIN(TestRecordingController)
#include "tst_recordingcontroller.moc"
