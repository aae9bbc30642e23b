// Recordings from a monitor shared through the portal stack: the real
// xdg-desktop-portal and PipeWire, the stand-in backend's colour bars as the
// monitor. Files are checked with ffprobe and decoded frames.
#include "AudioGrabber.h"
#include "Encoder.h"
#include "MediaTestSupport.h"
#include "PipeWireStream.h"
#include "PortalGeometry.h"
#include "PortalScreen.h"
#include "PortalTestSupport.h"
#include "Recorder.h"
#include "RecordingPreset.h"
#include "ScreenGrabber.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using media::PortalScreen;

namespace {

constexpr int kReadyWaitMs = 20000;
// A recording that ended by itself does so within a few ticks; the wait
// only bounds a test that would otherwise hang.
constexpr int kEndWaitMs = 10000;

struct PortalRecording {
    PortalScreen portal;
    Recorder recorder;
    ScreenGrabber screen;
    QString error;

    bool start()
    {
        QSignalSpy ready(&portal, &PortalScreen::ready);
        QSignalSpy failed(&portal, &PortalScreen::failed);
        portal.start();
        if (!QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, kReadyWaitMs) || ready.isEmpty()) {
            error = failed.isEmpty() ? QStringLiteral("no answer") : failed.first().at(0).toString();
            return false;
        }
        Encoder *e = recorder.encoder();
        e->setVideoCodecSettings(RecordingPreset::videoCodecSettings());
        e->setVideoCodec(EncoderGlobal::H264);
        e->setOutputPixelFormat(EncoderGlobal::YUV420P);
        e->setEncodingMode(Encoder::VideoMode);
        screen.setLatency(50);
        recorder.setImageGrabber(&screen);
        QObject::connect(e, &Encoder::error, &recorder, [this] { take(recorder.encoder()->errorString()); });
        QObject::connect(&screen, &AbstractGrabber::error, &recorder, [this] { take(screen.errorString()); });
        return true;
    }

    // Ends the recording and waits until its file is complete.
    bool stop()
    {
        QSignalSpy finished(&recorder, &Recorder::finished);
        recorder.stop();
        return !recorder.isFinishing() || finished.wait(kEndWaitMs);
    }

    void take(const QString &text)
    {
        if (error.isEmpty())
            error = text;
    }

    void record(const QString &path, const QRect &area)
    {
        const PortalScreen::Monitor monitor = portal.monitors().value(portal.monitorFor(area));
        screen.setPortalSource(monitor.stream, monitor.geometry);
        screen.setCaptureRect(area);
        recorder.encoder()->setFilePath(path);
        // As the overlay does: the video in the picture's own pixels.
        recorder.encoder()->setVideoSize(media::logicalToBufferCrop(area.translated(-monitor.geometry.topLeft()),
                                                                    monitor.geometry.size(), monitor.firstFrame.size())
                                             .size());
        recorder.start();
    }
};

double durationOf(const QJsonObject &probed)
{
    return probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

} // namespace

class TestPortalRecording : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordsTheSelectedArea();
    void stillScreenKeepsTheLength();
    void revokedSharingEndsWithACompleteFile();

private:
    QTemporaryDir m_dir;
};

void TestPortalRecording::init()
{
    portaltest::setAnswer(QStringLiteral("grant"));
    QVERIFY(portaltest::control(QStringLiteral("ResumeSource")));
}

void TestPortalRecording::recordsTheSelectedArea()
{
    PortalRecording r;
    QVERIFY2(r.start(), qPrintable(r.error));
    QCOMPARE(r.portal.monitors().size(), 1);
    // The test also runs on a screen scaled twice (CMakeLists.txt): the
    // monitor is then 640x360 logical pixels, its picture still 1280x720.
    const int scale = qEnvironmentVariableIsSet("VIDLARK_PORTAL_LOGICAL") ? 2 : 1;
    QCOMPARE(r.portal.monitors().first().geometry, QRect(0, 0, 1280 / scale, 720 / scale));
    QCOMPARE(r.portal.monitors().first().firstFrame.size(), QSize(1280, 720));

    const QString file = m_dir.filePath(QStringLiteral("area.mp4"));
    const QRect area(100, 50, 400, 300);
    r.record(file, area);
    QTest::qWait(1500);
    QVERIFY(r.stop());
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));

    QString error;
    const QJsonObject info = mediatest::probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    QCOMPARE(mediatest::unfinishedReason(file), QString());
    // In the picture's own pixels: a scaled screen records sharper.
    const QJsonObject video = mediatest::videoStream(info);
    const QSize size = area.size() * scale;
    QCOMPARE(video.value(QStringLiteral("width")).toInt(), size.width());
    QCOMPARE(video.value(QStringLiteral("height")).toInt(), size.height());

    // The area's own part of the bars, each where it belongs: the crop
    // starts 100 logical pixels into the picture.
    const QByteArray rgb = mediatest::decodeFrameRgb(file, 0.5, size);
    QVERIFY(!rgb.isEmpty());
    for (int x : {20, 60, 100, 200, 300, 380}) {
        const QRgb seen = mediatest::averageColour(rgb, size, x * scale, 150 * scale, 3);
        const QColor want = portaltest::smpteBarAt((area.x() + x) * scale, 1280);
        QVERIFY2(mediatest::coloursClose(seen, want.rgb(), 24),
                 qPrintable(QStringLiteral("x=%1: %2, want %3").arg(x).arg(QColor(seen).name(), want.name())));
    }
}

void TestPortalRecording::stillScreenKeepsTheLength()
{
    PortalRecording r;
    QVERIFY2(r.start(), qPrintable(r.error));
    const QString file = m_dir.filePath(QStringLiteral("still.mp4"));
    QElapsedTimer clock;
    clock.start();
    const int scale = qEnvironmentVariableIsSet("VIDLARK_PORTAL_LOGICAL") ? 2 : 1;
    r.record(file, QRect(0, 0, 640 / scale, 360 / scale));
    QTest::qWait(500);
    // From here on the monitor sends nothing, as a still screen does.
    QVERIFY(portaltest::control(QStringLiteral("PauseSource")));
    QTest::qWait(2500);
    QVERIFY(r.stop());
    const double recordedSeconds = clock.elapsed() / 1000.0;
    QVERIFY(portaltest::control(QStringLiteral("ResumeSource")));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));

    QString error;
    const QJsonObject info = mediatest::probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    const double duration = durationOf(info);
    QVERIFY2(duration > recordedSeconds - 0.6 && duration <= recordedSeconds + 0.1,
             qPrintable(QStringLiteral("%1 s in a file of %2 s").arg(recordedSeconds).arg(duration)));
    // The still part shows the last picture, not black.
    const QByteArray rgb = mediatest::decodeFrameRgb(file, duration - 0.3, QSize(640, 360));
    QVERIFY(!rgb.isEmpty());
    const QRgb seen = mediatest::averageColour(rgb, QSize(640, 360), 50, 100, 3);
    QVERIFY2(mediatest::coloursClose(seen, portaltest::smpteBarAt(50, 1280).rgb(), 24),
             qPrintable(QColor(seen).name()));
}

void TestPortalRecording::revokedSharingEndsWithACompleteFile()
{
    PortalRecording r;
    QVERIFY2(r.start(), qPrintable(r.error));
    QSignalSpy ended(&r.portal, &PortalScreen::ended);
    const QString file = m_dir.filePath(QStringLiteral("revoked.mp4"));
    r.record(file, QRect(50, 25, 200, 150));
    QTest::qWait(1000);
    QVERIFY(portaltest::control(QStringLiteral("CloseSessions")));
    QVERIFY(ended.wait(kEndWaitMs));
    QCOMPARE(ended.first().at(0).toString(), QStringLiteral("The desktop ended the screen sharing."));
    // The recording ends by itself, with the reason.
    QVERIFY(QTest::qWaitFor([&] { return !r.recorder.isRecording(); }, kEndWaitMs));
    QCOMPARE(r.error, QStringLiteral("The desktop ended the screen sharing."));
    QVERIFY(r.stop());

    QString error;
    const QJsonObject info = mediatest::probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    QCOMPARE(mediatest::unfinishedReason(file), QString());
    QVERIFY2(durationOf(info) >= 0.8, qPrintable(QString::number(durationOf(info))));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    mediatest::isolateHome(home.path());
    QCoreApplication::setOrganizationName(QStringLiteral("VidlarkTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_portalrecording"));
    TestPortalRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalrecording.moc"
