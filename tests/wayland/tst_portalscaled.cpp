// The overlay and the recording on a scaled monitor of a real Wayland desktop
// (with-sway.sh, see CMakeLists.txt): the first monitor is 640x360 of the
// layout at scale 2, so its output, and the picture the portal shares of
// it, have 1280x720 pixels. The frozen picture, on the overlay and on the
// pane that stands in for it, must reach the output pixel for pixel (not
// through a 640x360 copy), and the recording must take the
// selection's buffer pixels: twice its logical size, from twice its
// position.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"
#include "MonitorPane.h"
#include "PortalTestSupport.h"
#include "SwayOverlaySupport.h"
#include "SwayTestSupport.h"

#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QSettings>

using namespace swayoverlay;

class TestPortalScaled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theFrozenPictureShowsPixelForPixel();
    void aSelectionRecordsItsBufferPixels();

private:
    void openOverlay();
    QVector<MonitorPane *> visiblePanes() const;

    std::unique_ptr<TestOverlay> overlay;
};

namespace {
constexpr int kPortalWaitMs = 20000;
// sway places and paints a window within a few frames.
constexpr int kPlaceWaitMs = 5000;
// The layout CMakeLists.txt gives: the scaled monitor, then one at scale 1.
constexpr int kScale = 2;
const QRect kScaled(0, 0, 640, 360);
const QRect kOther(640, 0, 640, 480);
const QSize kPicture = kScaled.size() * kScale;
// An output row (and a buffer row: the two are the same pixels) in the
// bars' top two thirds.
constexpr int kBarRow = 200;
// The selection, in the overlay's (logical) coordinates; in the buffer it
// is (162, 80) 600x304, and four bar edges lie inside it. (Drawn sides
// are whole multiples of 4.)
const QRect kArea(81, 40, 300, 152);
const QRect kAreaInBuffer(kArea.topLeft() * kScale, kArea.size() * kScale);
// The frame and the handles reach a few output pixels into and around the
// selection; probes of "inside" and "outside" keep this far from its edges.
constexpr int kFrameMargin = 8;

QColor pictureAt(int bufferX) { return portaltest::monitorPictureAt(0, bufferX, kPicture.width()); }

// Output columns on both sides of every bar edge within [from, to): a
// picture that went through a copy at the logical size, or was shifted
// by a pixel, gets at least one of them wrong.
QVector<int> columnsAtBarEdges(int from, int to)
{
    QVector<int> columns;
    for (int bar = 1; bar < 7; ++bar) {
        const int edge = portaltest::smpteBarStart(bar, kPicture.width());
        if (edge - 1 >= from && edge < to)
            columns << edge - 1 << edge;
    }
    return columns;
}

struct Probe {
    QPoint at; // output pixel
    QColor want;
};

// Waits until the scaled monitor's output shows every probe's colour; the
// mismatches of the last look otherwise.
QString waitForOutput(const QVector<Probe> &probes)
{
    QString mismatches;
    const auto shown = [&] {
        const QImage shot = swaytest::grabOutput(swaytest::outputName(0));
        mismatches.clear();
        if (shot.size() != kPicture) {
            mismatches = QStringLiteral("grim grabbed %1x%2").arg(shot.width()).arg(shot.height());
            return false;
        }
        for (const Probe &p : probes) {
            const QColor seen = shot.pixelColor(p.at);
            if (!portaltest::near(seen, p.want, 4))
                mismatches += QStringLiteral(" (%1,%2): %3, want %4;")
                                  .arg(p.at.x())
                                  .arg(p.at.y())
                                  .arg(describe(seen), p.want.name());
        }
        return mismatches.isEmpty();
    };
    return QTest::qWaitFor(shown, kPlaceWaitMs) ? QString() : mismatches;
}
} // namespace

void TestPortalScaled::initTestCase()
{
    // What the bed must give for the rest to mean anything.
    QScreen *scaled = QGuiApplication::screenAt(kScaled.center());
    QVERIFY(scaled);
    QCOMPARE(scaled->geometry(), kScaled);
    QCOMPARE(scaled->devicePixelRatio(), qreal(kScale));
}

void TestPortalScaled::init() { overlay = freshOverlay(); }

void TestPortalScaled::cleanup() { overlay.reset(); }

void TestPortalScaled::openOverlay()
{
    ::openOverlay(*overlay);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), kPortalWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(swaytest::findWindow(overlayTitle()).output == swaytest::outputName(0)
                                 && swaytest::findWindow(overlayTitle()).fullscreen,
                             kPlaceWaitMs);
}

QVector<MonitorPane *> TestPortalScaled::visiblePanes() const
{
    QVector<MonitorPane *> panes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *pane = qobject_cast<MonitorPane *>(w); pane && pane->isVisible())
            panes.append(pane);
    }
    return panes;
}

void TestPortalScaled::theFrozenPictureShowsPixelForPixel()
{
    QVector<Probe> probes;
    for (int x : columnsAtBarEdges(0, kPicture.width()))
        probes.append({QPoint(x, kBarRow), dimmed(pictureAt(x))});
    for (int x : {0, kPicture.width() - 1})
        probes.append({QPoint(x, kBarRow), dimmed(pictureAt(x))});

    // The overlay opens on the scaled monitor, the primary one.
    openOverlay();
    QString mismatches = waitForOutput(probes);
    QVERIFY2(mismatches.isEmpty(), qPrintable(QStringLiteral("overlay:") + mismatches));

    // Once the user moves it to the other monitor, the scaled one shows a
    // pane with the same picture. The click comes after the overlay showed,
    // as a user's does: sway 1.7 leaves a full-screen window unpainted on a
    // scaled output when it maps within about 100 ms of the one before.
    QTRY_COMPARE_WITH_TIMEOUT(visiblePanes().size(), 1, kPlaceWaitMs);
    QTest::mouseClick(visiblePanes().constFirst(), Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_VERIFY_WITH_TIMEOUT(swaytest::findWindow(overlayTitle()).output == swaytest::outputName(1), kPlaceWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(visiblePanes().size(), 1, kPlaceWaitMs);
    QCOMPARE(visiblePanes().constFirst()->geometry(), kScaled);
    mismatches = waitForOutput(probes);
    QVERIFY2(mismatches.isEmpty(), qPrintable(QStringLiteral("pane:") + mismatches));
}

void TestPortalScaled::aSelectionRecordsItsBufferPixels()
{
    openOverlay();
    dragFromTo(overlay.get(), kArea.topLeft(), kArea.bottomRight());
    QCOMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->selectionRect().normalized(), kArea);
    // The size shown is what will be recorded.
    const QLabel *sizeLabel = overlay->findChild<QLabel *>(QStringLiteral("SizeLabel"));
    QVERIFY(sizeLabel);
    QVERIFY2(sizeLabel->text().contains(QStringLiteral("600x304")), qPrintable(sizeLabel->text()));

    // On the output: the selection's own pixels undimmed, also on both
    // sides of the bar edges in it; around it dimmed.
    QVector<Probe> probes;
    const int left = kAreaInBuffer.left();
    const int right = kAreaInBuffer.left() + kAreaInBuffer.width(); // first column after it
    for (int x : columnsAtBarEdges(left + kFrameMargin, right - kFrameMargin))
        probes.append({QPoint(x, kBarRow), pictureAt(x)});
    for (int x : {left + kFrameMargin, right - kFrameMargin})
        probes.append({QPoint(x, kBarRow), pictureAt(x)});
    for (int x : {left - kFrameMargin, right + kFrameMargin})
        probes.append({QPoint(x, kBarRow), dimmed(pictureAt(x))});
    const int middle = kAreaInBuffer.center().x();
    probes.append({QPoint(middle, kAreaInBuffer.top() - kFrameMargin), dimmed(pictureAt(middle))});
    QString mismatches = waitForOutput(probes);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));

    const QString file = recordFor(*overlay, 1500);
    QString error;
    const QSize size = recordedSize(file, &error);
    QVERIFY2(!size.isEmpty(), qPrintable(error));
    QCOMPARE(size, kAreaInBuffer.size());
    QCOMPARE(QSize(overlay->recordWidth(), overlay->recordHeight()), kAreaInBuffer.size());
    // The picture's colours from the selection's buffer position on.
    int compared = 0;
    mismatches = barEdgeMismatches(file, kAreaInBuffer, 0, kPicture.width(), kBarRow, &compared);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    QCOMPARE(compared, 2 + 2 * 4);
    overlay->closeRecordFinishedPanel();
}

CAPTURE_TEST_MAIN(TestPortalScaled)
#include "tst_portalscaled.moc"
