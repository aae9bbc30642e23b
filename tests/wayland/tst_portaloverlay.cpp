// The capture overlay on a desktop where only the portal can see the screen
// (VIDLARK_CAPTURE=portal), inside the portal stack: the frozen picture is the
// shared monitor's first frame, the recording takes the area from the stream,
// and refusals and a revoked sharing reach the user.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"
#include "PortalTestSupport.h"
#include "PortalTokenSetting.h"

#include <QJsonObject>
#include <QSettings>

class TestPortalOverlay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsTheAreaOfTheSharedScreen();
    void refusedSharingShowsWhyAndNoOverlay();
    void revokedSharingKeepsTheRecording();

private:
    // Opens the overlay, waits for the portal, selects (100,50)-(500,350).
    void openAndSelect();

    std::unique_ptr<TestOverlay> overlay;
};

namespace {
constexpr int kPortalWaitMs = 20000;
const QRect kArea(100, 50, 400, 300);
// The stand-in's monitor matches the offscreen platform's one screen (see
// CMakeLists.txt): 800x800, so the overlay shows it one to one.
constexpr int kMonitorWidth = 800;
} // namespace

void TestPortalOverlay::init()
{
    // Each test decides whether the user is asked.
    QSettings().remove(PortalTokenSetting::key());
    portaltest::setAnswer(QStringLiteral("grant"));
    overlay = std::make_unique<TestOverlay>();
}

void TestPortalOverlay::cleanup() { overlay.reset(); }

void TestPortalOverlay::openAndSelect()
{
    openOverlay(*overlay);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), kPortalWaitMs);
    dragFromTo(overlay.get(), kArea.topLeft(), kArea.bottomRight());
    QCOMPARE(overlay->cropState(), CropSelected);
}

void TestPortalOverlay::recordsTheAreaOfTheSharedScreen()
{
    openAndSelect();
    // The selection shows the frozen picture undimmed: the monitor's own
    // colour bars, where they are on the monitor.
    const QImage shown = overlay->grab().toImage();
    for (int x : {150, 300, 450}) {
        const QColor seen = shown.pixelColor(x, 200);
        QVERIFY2(portaltest::near(seen, portaltest::smpteBarAt(x, kMonitorWidth), 8),
                 qPrintable(QStringLiteral("x=%1: %2").arg(x).arg(seen.name())));
    }

    overlay->record();
    QCOMPARE(overlay->cropState(), CropRecording);
    QTest::qWait(1500);
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    QCOMPARE(overlay->cropState(), CropFinished);

    const QString file = overlay->recordingFilePath();
    QString error;
    const QJsonObject info = mediatest::probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    const QJsonObject video = mediatest::videoStream(info);
    const QSize size(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt());
    QCOMPARE(size, QSize(overlay->recordWidth(), overlay->recordHeight()));
    QVERIFY2(qAbs(size.width() - kArea.width()) <= 2 && qAbs(size.height() - kArea.height()) <= 2,
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    const QByteArray rgb = mediatest::decodeFrameRgb(file, 0.5, size);
    for (int x : {20, 100, 200, 300, 380}) {
        const QRgb seen = mediatest::averageColour(rgb, size, x, 150, 3);
        const QColor want = portaltest::smpteBarAt(kArea.x() + x, kMonitorWidth);
        QVERIFY2(mediatest::coloursClose(seen, want.rgb(), 24),
                 qPrintable(QStringLiteral("x=%1: %2, want %3").arg(x).arg(QColor(seen).name(), want.name())));
    }
    overlay->closeRecordFinishedPanel();
}

void TestPortalOverlay::refusedSharingShowsWhyAndNoOverlay()
{
    portaltest::setAnswer(QStringLiteral("cancel"));
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    MessageBoxCatcher catcher;
    openOverlay(*overlay);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen, 1, kPortalWaitMs);
    QCOMPARE(catcher.text, QStringLiteral("Screen sharing was not allowed, so nothing is recorded."));
    QVERIFY(!overlay->isVisible());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(overlay->cropState(), CropIdle);
}

void TestPortalOverlay::revokedSharingKeepsTheRecording()
{
    openAndSelect();
    overlay->record();
    QTest::qWait(1000);
    MessageBoxCatcher catcher;
    QVERIFY(portaltest::control(QStringLiteral("CloseSessions")));
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen, 1, kPortalWaitMs);
    QCOMPARE(catcher.text, QStringLiteral("The desktop ended the screen sharing."));
    // What was recorded stays on offer, complete.
    QCOMPARE(overlay->cropState(), CropFinished);
    QVERIFY(panelWindow(QStringLiteral("RecordFinishedPanel"))
            && panelWindow(QStringLiteral("RecordFinishedPanel"))->isVisible());
    const QString file = overlay->recordingFilePath();
    QString error;
    QVERIFY2(!mediatest::probe(file, &error).isEmpty(), qPrintable(error));
    QCOMPARE(mediatest::unfinishedReason(file), QString());
    overlay->closeRecordFinishedPanel();
}

CAPTURE_TEST_MAIN(TestPortalOverlay)
#include "tst_portaloverlay.moc"
