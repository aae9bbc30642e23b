// The capture overlay on a real Wayland desktop with two monitors
// (with-sway.sh, see CMakeLists.txt): each monitor shows its own frozen
// picture, a click moves the overlay to another monitor, the recording takes
// that monitor's stream, and the real program opens it over both monitors.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"
#include "MonitorPane.h"
#include "PortalTestSupport.h"
#include "SwayOverlaySupport.h"
#include "SwayTestSupport.h"

#include <QJsonObject>
#include <QProcess>
#include <QSettings>

using namespace swayoverlay;

class TestPortalMonitors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachMonitorShowsItsOwnPicture();
    void aClickMovesTheOverlayAndTheRecordingFollows();
    void theProgramsToggleOpensItOnEveryMonitor();

private:
    void openOverlay();
    // Clicks the pane of the second monitor and waits for the overlay there.
    void moveToSecondMonitor();
    MonitorPane *onlyPane() const;

    std::unique_ptr<TestOverlay> overlay;
};

namespace {
constexpr int kPortalWaitMs = 20000;
// sway places and paints a window within a few frames.
constexpr int kPlaceWaitMs = 5000;
// The layout CMakeLists.txt gives.
const QRect kSecond(800, 0, 640, 480);
// On the second monitor, in its own coordinates.
const QRect kArea(100, 50, 400, 300);
// Within the bars' top two thirds, away from their edges.
constexpr int kBarRow = 100;

} // namespace

void TestPortalMonitors::init() { overlay = freshOverlay(); }

void TestPortalMonitors::cleanup() { overlay.reset(); }

void TestPortalMonitors::openOverlay()
{
    ::openOverlay(*overlay);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), kPortalWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(onlyPane() && onlyPane()->isVisible(), kPlaceWaitMs);
}

MonitorPane *TestPortalMonitors::onlyPane() const
{
    MonitorPane *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *pane = qobject_cast<MonitorPane *>(w); pane && pane->isVisible()) {
            if (found)
                return nullptr; // more than one shows
            found = pane;
        }
    }
    return found;
}

void TestPortalMonitors::moveToSecondMonitor()
{
    MonitorPane *pane = onlyPane();
    QVERIFY(pane);
    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_VERIFY_WITH_TIMEOUT(swaytest::findWindow(overlayTitle()).output == swaytest::outputName(1)
                                 && swaytest::findWindow(overlayTitle()).fullscreen,
                             kPlaceWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), kPlaceWaitMs);
    // The first monitor now has the pane.
    QTRY_VERIFY_WITH_TIMEOUT(onlyPane(), kPlaceWaitMs);
}

void TestPortalMonitors::eachMonitorShowsItsOwnPicture()
{
    openOverlay();
    QTRY_VERIFY_WITH_TIMEOUT(swaytest::findWindow(overlayTitle()).found, kPlaceWaitMs);
    const swaytest::WindowPlace place = swaytest::findWindow(overlayTitle());
    QCOMPARE(place.output, swaytest::outputName(0));
    QVERIFY(place.fullscreen);
    // Both monitors dimmed, each with its own picture where it has it.
    for (int monitor : {0, 1}) {
        const int width = monitor == 0 ? 800 : kSecond.width();
        const QString output = swaytest::outputName(monitor);
        QColor seen;
        for (int x : {width / 14, width / 2, width * 13 / 14}) {
            const QColor want = dimmed(portaltest::monitorPictureAt(monitor, x, width));
            QTRY_VERIFY2_WITH_TIMEOUT(
                portaltest::near(seen = swaytest::outputPixel(output, QPoint(x, kBarRow)), want, 4),
                qPrintable(QStringLiteral("%1 x=%2: %3, want %4").arg(output).arg(x).arg(describe(seen), want.name())),
                kPlaceWaitMs);
        }
    }
}

void TestPortalMonitors::aClickMovesTheOverlayAndTheRecordingFollows()
{
    openOverlay();
    moveToSecondMonitor();
    dragFromTo(overlay.get(), kArea.topLeft(), kArea.bottomRight());
    QCOMPARE(overlay->cropState(), CropSelected);
    // The selection shows the second monitor's picture undimmed, around it
    // dimmed: the overlay's coordinates are that monitor's.
    const QString output = swaytest::outputName(1);
    const int inside = kArea.center().x();
    const QColor wantInside = portaltest::monitorPictureAt(1, inside, kSecond.width());
    QColor seen;
    QTRY_VERIFY2_WITH_TIMEOUT(
        portaltest::near(seen = swaytest::outputPixel(output, QPoint(inside, kBarRow)), wantInside, 4),
        qPrintable(describe(seen) + QStringLiteral(", want ") + wantInside.name()), kPlaceWaitMs);
    const QColor wantOutside = dimmed(portaltest::monitorPictureAt(1, 40, kSecond.width()));
    QVERIFY2(portaltest::near(seen = swaytest::outputPixel(output, QPoint(40, kBarRow)), wantOutside, 4),
             qPrintable(describe(seen) + QStringLiteral(", want ") + wantOutside.name()));

    overlay->record();
    QCOMPARE(overlay->cropState(), CropRecording);
    // Only the record panel shows: the desktop places windows itself, so a
    // frame window could land on the area.
    QWidgetList shown;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            shown.append(w);
    }
    QCOMPARE(shown, QWidgetList {panelWindow(QStringLiteral("RecordPanel"))});
    QTest::qWait(1500);
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    const QString file = overlay->recordingFilePath();
    QString error;
    const QSize size = recordedSize(file, &error);
    QVERIFY2(!size.isEmpty(), qPrintable(error));
    QCOMPARE(size, kArea.size());
    const QByteArray rgb = mediatest::decodeFrameRgb(file, 0.5, size);
    for (int x : {20, 100, 200, 300, 380}) {
        const QRgb got = mediatest::averageColour(rgb, size, x, kBarRow - kArea.y(), 3);
        const QColor want = portaltest::monitorPictureAt(1, kArea.x() + x, kSecond.width());
        QVERIFY2(mediatest::coloursClose(got, want.rgb(), 24),
                 qPrintable(QStringLiteral("x=%1: %2, want %3").arg(x).arg(QColor(got).name(), want.name())));
    }
    overlay->closeRecordFinishedPanel();
}

void TestPortalMonitors::theProgramsToggleOpensItOnEveryMonitor()
{
    // The real program, started by the key a user bound to `vidlark
    // --toggle`: it finds the Wayland session by itself, asks the portal and
    // covers both monitors with their own pictures.
    overlay.reset();
    const QString settingsFile = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/vidlark.org/Vidlark.conf");
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("first"), false);
        settings.setValue(QStringLiteral("Show snap button"), false);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VIDLARK_CAPTURE"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(qEnvironmentVariable("VIDLARK_PROGRAM"), {QStringLiteral("--toggle")});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    QString seenText;
    const auto bothDimmed = [&] {
        seenText.clear();
        bool all = true;
        for (int monitor : {0, 1}) {
            const int width = monitor == 0 ? 800 : kSecond.width();
            const QImage shot = swaytest::grabOutput(swaytest::outputName(monitor));
            for (int x : {width / 14, width / 2}) {
                const QColor seen = shot.isNull() ? QColor() : shot.pixelColor(x, kBarRow);
                const QColor want = dimmed(portaltest::monitorPictureAt(monitor, x, width));
                seenText +=
                    QStringLiteral(" %1 x=%2: %3, want %4;").arg(monitor).arg(x).arg(describe(seen), want.name());
                all = all && portaltest::near(seen, want, 4);
            }
        }
        return all;
    };
    const bool opened = QTest::qWaitFor(bothDimmed, kPortalWaitMs);
    program.terminate();
    program.waitForFinished(5000);
    QVERIFY2(opened, qPrintable(seenText));
}

CAPTURE_TEST_MAIN(TestPortalMonitors)
#include "tst_portalmonitors.moc"
