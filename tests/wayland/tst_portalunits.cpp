// Pure rules of screen capture on Wayland: which backend a session takes, how
// a selection on a monitor maps into the stream's pixels, which monitor holds
// a selection.
#include "CaptureBackend.h"
#include "PortalGeometry.h"

#include <QtTest>

using media::CaptureBackend;

Q_DECLARE_METATYPE(media::CaptureBackend)

class TestPortalUnits : public QObject
{
    Q_OBJECT

private slots:
    void backendChoice_data();
    void backendChoice();
    void bufferCrop_data();
    void bufferCrop();
    void monitorHolding_data();
    void monitorHolding();
    void stride_data();
    void stride();
};

void TestPortalUnits::backendChoice_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<CaptureBackend>("expected");
    QTest::addColumn<bool>("ignored");

    const auto X11 = CaptureBackend::X11;
    const auto Portal = CaptureBackend::Portal;
    QTest::newRow("plain X11 session") << "" << "" << "x11" << X11 << false;
    QTest::newRow("nothing known") << "" << "" << "" << X11 << false;
    QTest::newRow("Wayland display set") << "" << "wayland-0" << "" << Portal << false;
    QTest::newRow("Wayland session type only") << "" << "" << "wayland" << Portal << false;
    QTest::newRow("session type in capitals") << "" << "" << "Wayland" << Portal << false;
    QTest::newRow("both say Wayland") << "" << "wayland-1" << "wayland" << Portal << false;
    // A Wayland socket wins over an X11 session type (a nested compositor).
    QTest::newRow("Wayland display in an X11 session") << "" << "wayland-0" << "x11" << Portal << false;
    QTest::newRow("tty session") << "" << "" << "tty" << X11 << false;
    QTest::newRow("forced X11 under Wayland") << "x11" << "wayland-0" << "wayland" << X11 << false;
    QTest::newRow("forced portal under X11") << "portal" << "" << "x11" << Portal << false;
    QTest::newRow("override case and spaces") << " Portal " << "" << "" << Portal << false;
    QTest::newRow("unknown override ignored, X11") << "pipewire" << "" << "x11" << X11 << true;
    QTest::newRow("unknown override ignored, Wayland") << "xcb" << "wayland-0" << "" << Portal << true;
}

void TestPortalUnits::backendChoice()
{
    QFETCH(QString, override);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, sessionType);
    QFETCH(CaptureBackend, expected);
    QFETCH(bool, ignored);
    bool wasIgnored = !ignored;
    QCOMPARE(media::chooseCaptureBackend(override, waylandDisplay, sessionType, &wasIgnored), expected);
    QCOMPARE(wasIgnored, ignored);
}

void TestPortalUnits::bufferCrop_data()
{
    QTest::addColumn<QRect>("logical");
    QTest::addColumn<QSize>("logicalSize");
    QTest::addColumn<QSize>("bufferSize");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("unscaled") << QRect(100, 50, 400, 300) << QSize(1280, 720) << QSize(1280, 720)
                              << QRect(100, 50, 400, 300);
    QTest::newRow("unscaled odd sides lose the last column and row")
        << QRect(10, 20, 401, 301) << QSize(1280, 720) << QSize(1280, 720) << QRect(10, 20, 400, 300);
    QTest::newRow("scale 2") << QRect(100, 50, 400, 300) << QSize(1280, 720) << QSize(2560, 1440)
                             << QRect(200, 100, 800, 600);
    QTest::newRow("scale 2, odd logical sides stay even") << QRect(1, 1, 3, 5) << QSize(1280, 720)
                                                          << QSize(2560, 1440) << QRect(2, 2, 6, 10);
    // 1920x1080 logical on a 2400x1350 buffer (125 %): 101 -> 126.25,
    // 301 -> 376.25, width 250.
    QTest::newRow("scale 1.25") << QRect(101, 101, 200, 100) << QSize(1920, 1080) << QSize(2400, 1350)
                                << QRect(126, 126, 250, 124);
    QTest::newRow("scale 1.5 rounds both edges") << QRect(1, 1, 3, 3) << QSize(1280, 720) << QSize(1920, 1080)
                                                 << QRect(2, 2, 4, 4);
    QTest::newRow("buffer smaller than logical") << QRect(0, 0, 640, 360) << QSize(1280, 720) << QSize(640, 360)
                                                 << QRect(0, 0, 320, 180);
    QTest::newRow("whole monitor, scale 2") << QRect(0, 0, 1280, 720) << QSize(1280, 720) << QSize(2560, 1440)
                                            << QRect(0, 0, 2560, 1440);
    QTest::newRow("past the right and bottom edges is cut") << QRect(1200, 700, 200, 100) << QSize(1280, 720)
                                                            << QSize(1280, 720) << QRect(1200, 700, 80, 20);
    QTest::newRow("left of the monitor is cut") << QRect(-10, 0, 110, 50) << QSize(1280, 720)
                                                << QSize(1280, 720) << QRect(0, 0, 100, 50);
    QTest::newRow("a one-pixel sliver at the edge grows inwards")
        << QRect(1279, 0, 1, 2) << QSize(1280, 720) << QSize(1280, 720) << QRect(1278, 0, 2, 2);
    QTest::newRow("outside") << QRect(2000, 0, 10, 10) << QSize(1280, 720) << QSize(1280, 720) << QRect();
    QTest::newRow("empty selection") << QRect(10, 10, 0, 10) << QSize(1280, 720) << QSize(1280, 720) << QRect();
    QTest::newRow("unknown logical size") << QRect(10, 10, 10, 10) << QSize() << QSize(1280, 720) << QRect();
    QTest::newRow("no buffer yet") << QRect(10, 10, 10, 10) << QSize(1280, 720) << QSize() << QRect();
}

void TestPortalUnits::bufferCrop()
{
    QFETCH(QRect, logical);
    QFETCH(QSize, logicalSize);
    QFETCH(QSize, bufferSize);
    QFETCH(QRect, expected);
    const QRect crop = media::logicalToBufferCrop(logical, logicalSize, bufferSize);
    QCOMPARE(crop, expected);
    if (!crop.isEmpty()) {
        QVERIFY(QRect(QPoint(0, 0), bufferSize).contains(crop));
        QCOMPARE(crop.width() % 2, 0);
        QCOMPARE(crop.height() % 2, 0);
    }
}

void TestPortalUnits::monitorHolding_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("expected");
    // Two monitors side by side, the right one taller and lower.
    QTest::newRow("inside the left") << QRect(100, 100, 400, 300) << 0;
    QTest::newRow("inside the right") << QRect(2000, 500, 400, 300) << 1;
    QTest::newRow("fills the left exactly") << QRect(0, 0, 1920, 1080) << 0;
    QTest::newRow("mostly on the right") << QRect(1800, 300, 400, 300) << 1;
    QTest::newRow("near the edge, still on the left") << QRect(1500, 300, 400, 300) << 0;
    QTest::newRow("below the left, on the right") << QRect(1000, 1200, 1000, 100) << 1;
    QTest::newRow("on neither") << QRect(0, 1500, 100, 100) << -1;
}

void TestPortalUnits::monitorHolding()
{
    QFETCH(QRect, rect);
    QFETCH(int, expected);
    const QVector<QRect> monitors{QRect(0, 0, 1920, 1080), QRect(1920, 200, 2560, 1440)};
    QCOMPARE(media::monitorHolding(rect, monitors), expected);
}

void TestPortalUnits::stride_data()
{
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("packed rows left as 0") << 0 << 1280 << 5120;
    QTest::newRow("given") << 5120 << 1280 << 5120;
    QTest::newRow("padded rows") << 5376 << 1280 << 5376;
}

void TestPortalUnits::stride()
{
    QFETCH(int, stride);
    QFETCH(int, width);
    QFETCH(int, expected);
    QCOMPARE(media::effectiveStride(stride, width), expected);
}

QTEST_GUILESS_MAIN(TestPortalUnits)
#include "tst_portalunits.moc"
