// A selection on a monitor at a fractional scale of a real Wayland desktop
// (with-sway.sh, see CMakeLists.txt): 640x360 of the layout at scale 1.5, so
// the output and the portal's picture have 960x540 pixels, while Qt 6.4
// paints at a device pixel ratio of 2 (the scale rounded up, as the desktop
// announces it). The size the overlay shows must be the size of the
// recording, which comes from the picture's pixels, not Qt's.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"
#include "PortalGeometry.h"
#include "PortalTestSupport.h"
#include "SwayOverlaySupport.h"
#include "SwayTestSupport.h"

#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>

using namespace swayoverlay;

class TestPortalFractional : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theShownSizeIsTheRecordedOne();

private:
    std::unique_ptr<TestOverlay> overlay;
};

namespace {
constexpr int kPortalWaitMs = 20000;
// sway places a window within a few frames.
constexpr int kPlaceWaitMs = 5000;
// The layout CMakeLists.txt gives.
const QSize kLogical(640, 360);
const QSize kPicture(960, 540);
// In the overlay's (logical) coordinates; drawn sides are whole multiples
// of 4. In the picture: (122, 60) 450x228, the odd edges rounded.
const QRect kArea(81, 40, 300, 152);
const QRect kAreaInPicture(122, 60, 450, 228);
// A picture row in the bars' top two thirds, inside the area.
constexpr int kBarRow = 150;
} // namespace

void TestPortalFractional::init() { overlay = freshOverlay(); }

void TestPortalFractional::cleanup() { overlay.reset(); }

void TestPortalFractional::theShownSizeIsTheRecordedOne()
{
    QCOMPARE(media::logicalToBufferCrop(kArea, kLogical, kPicture), kAreaInPicture);
    openOverlay(*overlay);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), kPortalWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(swaytest::findWindow(overlayTitle()).fullscreen, kPlaceWaitMs);
    QCOMPARE(overlay->size(), kLogical);
    dragFromTo(overlay.get(), kArea.topLeft(), kArea.bottomRight());
    QCOMPARE(overlay->selectionRect().normalized(), kArea);
    const QLabel *sizeLabel = overlay->findChild<QLabel *>(QStringLiteral("SizeLabel"));
    QVERIFY(sizeLabel);
    const QString shown = QString(sizeLabel->text()).remove(QRegularExpression(QStringLiteral("<[^>]*>"))).trimmed();
    QCOMPARE(shown, QStringLiteral("450x228"));

    const QString file = recordFor(*overlay, 1500);
    QString error;
    const QSize size = recordedSize(file, &error);
    QVERIFY2(!size.isEmpty(), qPrintable(error));
    QCOMPARE(size, kAreaInPicture.size());
    QCOMPARE(QSize(overlay->recordWidth(), overlay->recordHeight()), kAreaInPicture.size());
    // The picture's own pixels, where the crop puts them.
    int compared = 0;
    const QString mismatches = barEdgeMismatches(file, kAreaInPicture, 0, kPicture.width(), kBarRow, &compared);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    QCOMPARE(compared, 2 + 2 * 4);
    overlay->closeRecordFinishedPanel();
}

CAPTURE_TEST_MAIN(TestPortalFractional)
#include "tst_portalfractional.moc"
