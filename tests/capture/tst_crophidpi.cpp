// The overlay on a screen scaled twice (QT_SCALE_FACTOR=2): the area the user
// selects in the overlay's logical pixels is what ends up in the file, at
// the screen's full resolution.
#include "BlocksWindow.h"
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"

#include <QCursor>
#include <QLabel>

class TestCropHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordsWhatWasSelected();
};

void TestCropHiDpi::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test desktop (tests/desktop/with-desktop.sh)");
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
}

void TestCropHiDpi::recordsWhatWasSelected()
{
    using namespace mediatest;
    // Logical (100,100) 200x150: device pixels (200,200) 400x300.
    BlocksWindow blocks;
    blocks.setGeometry(100, 100, 200, 150);
    blocks.show();
    QVERIFY(QTest::qWaitForWindowExposed(&blocks));
    QCursor::setPos(0, 0);

    TestOverlay overlay;
    overlay.useRealScreenshot = true;
    openOverlay(overlay);
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    // Logical (80,80)-(319,279), 240x200: device (160,160), 480x400.
    dragFromTo(&overlay, QPoint(80, 80), QPoint(320, 280));
    QCOMPARE(overlay.selectionRect().normalized(), QRect(80, 80, 240, 200));
    const QString label = overlay.findChild<QLabel *>("SizeLabel")->text();
    QVERIFY2(label.contains(">480x400<"), qPrintable(label));

    overlay.record();
    QCOMPARE(overlay.recordWidth(), 480);
    QCOMPARE(overlay.recordHeight(), 400);
    QTest::qWait(1200);
    overlay.stopRecord();
    QVERIFY(waitForFinishedRecording());
    const QString file = overlay.recordingFilePath();
    const QJsonObject v = videoStream(probe(file));
    QCOMPARE(v.value("width").toInt(), 480);
    QCOMPARE(v.value("height").toInt(), 400);

    const QSize size(480, 400);
    const QByteArray rgb = decodeFrameRgb(file, 0.5, size);
    QVERIFY(!rgb.isEmpty());
    // The window's device pixels start 40 pixels into the area.
    const QPoint origin(40, 40);
    const QPoint centres[4] = {{100, 75}, {300, 75}, {100, 225}, {300, 225}};
    for (int i = 0; i < 4; ++i) {
        const QPoint c = origin + centres[i];
        const QRgb got = averageColour(rgb, size, c.x(), c.y(), 4);
        QVERIFY2(coloursClose(got, kBlockColours[i].rgb(), 28),
                 qPrintable(QStringLiteral("block %1 at (%2, %3): got %4, want %5")
                                .arg(i)
                                .arg(c.x())
                                .arg(c.y())
                                .arg(QColor(got).name(), kBlockColours[i].name())));
    }
    // Outside the window, the area shows the desktop, not a block.
    QVERIFY(!coloursClose(averageColour(rgb, size, 20, 20, 4), kBlockColours[0].rgb(), 60));
    overlay.closeRecordFinishedPanel();
}

CAPTURE_TEST_MAIN(TestCropHiDpi)
#include "tst_crophidpi.moc"
