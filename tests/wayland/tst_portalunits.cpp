// Pure rules of screen capture on Wayland: which backend a session takes, how
// a selection on a monitor maps into the stream's pixels, which monitor holds
// a selection, which cursor mode is asked for and how the pointer sent
// apart from the pictures is read.
#include "CaptureBackend.h"
#include "PointerMeta.h"
#include "PortalGeometry.h"
#include "PortalSession.h"

#include <QtTest>

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <cstring>

using media::CaptureBackend;

// Lets CaptureBackend values go into QTest data columns and be read back with QFETCH.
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
    void cursorMode_data();
    void cursorMode();
    void pointerPixel_data();
    void pointerPixel();
    void pointerUpdates();
};

namespace {

// A buffer whose only metadata is a cursor: `bitmapSide` > 0 adds a square
// image of that side whose every pixel is `rgba` (RGBA bytes), declared as
// `declaredSide` pixels (to make it overrun the metadata).
struct CursorBuffer {
    // bytes holds the spa_meta_cursor, followed by spa_meta_bitmap and its pixels when a bitmap is
    // asked for. meta.data points into bytes and buffer.metas points at meta, so the buffer refers
    // to this object's own members.
    std::vector<uint8_t> bytes;
    spa_meta meta {};
    spa_buffer buffer {};

    CursorBuffer(uint32_t id, QPoint position, QPoint hotspot, int bitmapSide = 0, uint32_t rgba = 0,
                 int declaredSide = -1)
    {
        // Example: a side of 8 adds the bitmap header plus 8*8*4 = 256 pixel bytes.
        const size_t bitmapBytes = bitmapSide > 0 ? sizeof(spa_meta_bitmap) + size_t(bitmapSide) * bitmapSide * 4 : 0;
        bytes.assign(sizeof(spa_meta_cursor) + bitmapBytes, 0);
        auto *cursor = reinterpret_cast<spa_meta_cursor *>(bytes.data());
        cursor->id = id;
        cursor->position = {position.x(), position.y()};
        cursor->hotspot = {hotspot.x(), hotspot.y()};
        if (bitmapSide > 0) {
            // Both offsets are relative: bitmap_offset counts from the cursor struct, and the
            // bitmap's offset counts from the bitmap header.
            cursor->bitmap_offset = sizeof(spa_meta_cursor);
            auto *bitmap = reinterpret_cast<spa_meta_bitmap *>(bytes.data() + sizeof(spa_meta_cursor));
            // declaredSide changes only the size written into the header. Just bitmapSide squared
            // pixels are allocated and filled, so declaring 64 for a 4-pixel image claims 64*64*4
            // bytes that the metadata does not hold.
            const uint32_t side = uint32_t(declaredSide < 0 ? bitmapSide : declaredSide);
            bitmap->format = SPA_VIDEO_FORMAT_RGBA;
            bitmap->size = {side, side};
            bitmap->stride = int32_t(side * 4);
            bitmap->offset = sizeof(spa_meta_bitmap);
            uint8_t *pixels = reinterpret_cast<uint8_t *>(bitmap) + sizeof(spa_meta_bitmap);
            for (int i = 0; i < bitmapSide * bitmapSide; ++i)
                std::memcpy(pixels + 4 * i, &rgba, 4);
        }
        // The meta's size covers the whole byte vector; a reader can check a declared bitmap
        // against it.
        meta = {SPA_META_Cursor, uint32_t(bytes.size()), bytes.data()};
        buffer.n_metas = 1;
        buffer.metas = &meta;
    }
};

} // namespace

void TestPortalUnits::backendChoice_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<CaptureBackend>("expected");
    // ignored says whether the override was not recognised, so that detection decided instead.
    QTest::addColumn<bool>("ignored");

    const auto X11 = CaptureBackend::X11;
    const auto Portal = CaptureBackend::Portal;
    QTest::newRow("plain X11 session") << ""
                                       << ""
                                       << "x11" << X11 << false;
    // With no Wayland display and no known session type, the choice is X11.
    QTest::newRow("nothing known") << ""
                                   << ""
                                   << "" << X11 << false;
    QTest::newRow("Wayland display set") << ""
                                         << "wayland-0"
                                         << "" << Portal << false;
    QTest::newRow("Wayland session type only") << ""
                                               << ""
                                               << "wayland" << Portal << false;
    QTest::newRow("session type in capitals") << ""
                                              << ""
                                              << "Wayland" << Portal << false;
    QTest::newRow("both say Wayland") << ""
                                      << "wayland-1"
                                      << "wayland" << Portal << false;
    // A Wayland socket wins over an X11 session type (a nested compositor).
    QTest::newRow("Wayland display in an X11 session") << ""
                                                       << "wayland-0"
                                                       << "x11" << Portal << false;
    QTest::newRow("tty session") << ""
                                 << ""
                                 << "tty" << X11 << false;
    // A recognised override wins over both environment values.
    QTest::newRow("forced X11 under Wayland") << "x11"
                                              << "wayland-0"
                                              << "wayland" << X11 << false;
    QTest::newRow("forced portal under X11") << "portal"
                                             << ""
                                             << "x11" << Portal << false;
    // Overrides are compared without surrounding spaces and without regard to case.
    QTest::newRow("override case and spaces") << " Portal "
                                              << ""
                                              << "" << Portal << false;
    // An unknown override is reported as ignored and has no effect: the same session values give
    // the same backend as with no override.
    QTest::newRow("unknown override ignored, X11") << "pipewire"
                                                   << ""
                                                   << "x11" << X11 << true;
    QTest::newRow("unknown override ignored, Wayland") << "xcb"
                                                       << "wayland-0"
                                                       << "" << Portal << true;
}

void TestPortalUnits::backendChoice()
{
    QFETCH(QString, override);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, sessionType);
    QFETCH(CaptureBackend, expected);
    QFETCH(bool, ignored);
    // The flag starts as the opposite of the expected value, so the check fails unless
    // chooseCaptureBackend writes it.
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
    // Each axis scales by bufferSize over logicalSize. 2560/1280 = 2 doubles every edge: 100
    // becomes 200 and 400 becomes 800.
    QTest::newRow("scale 2") << QRect(100, 50, 400, 300) << QSize(1280, 720) << QSize(2560, 1440)
                             << QRect(200, 100, 800, 600);
    QTest::newRow("scale 2, odd logical sides stay even")
        << QRect(1, 1, 3, 5) << QSize(1280, 720) << QSize(2560, 1440) << QRect(2, 2, 6, 10);
    // 1920x1080 logical on a 2400x1350 buffer (125 %): 101 -> 126.25,
    // 301 -> 376.25, width 250.
    QTest::newRow("scale 1.25") << QRect(101, 101, 200, 100) << QSize(1920, 1080) << QSize(2400, 1350)
                                << QRect(126, 126, 250, 124);
    // Scale 1.5: the left edge 1 gives 1.5, rounded to 2, and the right edge 4 gives 6, so the
    // width is 4, already even.
    QTest::newRow("scale 1.5 rounds both edges")
        << QRect(1, 1, 3, 3) << QSize(1280, 720) << QSize(1920, 1080) << QRect(2, 2, 4, 4);
    // A buffer half the logical size scales by 0.5: 640x360 becomes 320x180.
    QTest::newRow("buffer smaller than logical")
        << QRect(0, 0, 640, 360) << QSize(1280, 720) << QSize(640, 360) << QRect(0, 0, 320, 180);
    QTest::newRow("whole monitor, scale 2")
        << QRect(0, 0, 1280, 720) << QSize(1280, 720) << QSize(2560, 1440) << QRect(0, 0, 2560, 1440);
    // 1200+200 runs past 1280 and 700+100 past 720, so the crop is cut to 80x20. Both sides are
    // already even.
    QTest::newRow("past the right and bottom edges is cut")
        << QRect(1200, 700, 200, 100) << QSize(1280, 720) << QSize(1280, 720) << QRect(1200, 700, 80, 20);
    QTest::newRow("left of the monitor is cut")
        << QRect(-10, 0, 110, 50) << QSize(1280, 720) << QSize(1280, 720) << QRect(0, 0, 100, 50);
    // A 1-pixel width becomes 2. Since x 1280 is the buffer's edge, the extra column goes inward
    // and x becomes 1278.
    QTest::newRow("a one-pixel sliver at the edge grows inwards")
        << QRect(1279, 0, 1, 2) << QSize(1280, 720) << QSize(1280, 720) << QRect(1278, 0, 2, 2);
    // Each case with nothing to crop gives an empty QRect: no overlap, zero width, an unknown
    // logical size or no buffer size.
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
    // Beyond the row's own value, every non-empty crop must lie inside the buffer and have even
    // width and height.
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
    // 1800 to 2200 has 120 columns on the left monitor and 280 on the right, so the larger overlap
    // decides.
    QTest::newRow("mostly on the right") << QRect(1800, 300, 400, 300) << 1;
    // 1500 to 1900 lies entirely on the left monitor.
    QTest::newRow("near the edge, still on the left") << QRect(1500, 300, 400, 300) << 0;
    // y 1200 to 1300 is below the left monitor, which ends at 1080. It lies within the right
    // monitor's 200 to 1640, and x 1920 to 2000 overlaps it.
    QTest::newRow("below the left, on the right") << QRect(1000, 1200, 1000, 100) << 1;
    // A rect that overlaps no monitor gives -1.
    QTest::newRow("on neither") << QRect(0, 1500, 100, 100) << -1;
}

void TestPortalUnits::monitorHolding()
{
    QFETCH(QRect, rect);
    QFETCH(int, expected);
    const QVector<QRect> monitors {QRect(0, 0, 1920, 1080), QRect(1920, 200, 2560, 1440)};
    QCOMPARE(media::monitorHolding(rect, monitors), expected);
}

void TestPortalUnits::stride_data()
{
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    // A stride of 0 means packed rows of width times 4 bytes: 1280*4 = 5120.
    QTest::newRow("packed rows left as 0") << 0 << 1280 << 5120;
    QTest::newRow("given") << 5120 << 1280 << 5120;
    // A stride wider than width*4 is kept as given, since the rows carry padding.
    QTest::newRow("padded rows") << 5376 << 1280 << 5376;
}

void TestPortalUnits::stride()
{
    QFETCH(int, stride);
    QFETCH(int, width);
    QFETCH(int, expected);
    QCOMPARE(media::effectiveStride(stride, width), expected);
}

void TestPortalUnits::cursorMode_data()
{
    QTest::addColumn<uint>("available");
    QTest::addColumn<uint>("asked");
    // available is a bitmask of portal cursor modes: 1 hidden, 2 embedded, 4 metadata. The rows
    // expect metadata when it is offered, else embedded, else hidden.
    QTest::newRow("all three: apart") << 7u << 4u;
    QTest::newRow("hidden and embedded: embedded") << 3u << 2u;
    QTest::newRow("metadata only") << 4u << 4u;
    QTest::newRow("hidden only") << 1u << 1u;
}

void TestPortalUnits::cursorMode()
{
    QFETCH(uint, available);
    QFETCH(uint, asked);
    QCOMPARE(media::PortalSession::cursorModeFor(available), asked);
}

void TestPortalUnits::pointerPixel_data()
{
    QTest::addColumn<uint>("format");
    QTest::addColumn<uint>("argb");
    // The bytes are 0x11 0x22 0x33 0x80 in every row.
    QTest::newRow("RGBA") << uint(SPA_VIDEO_FORMAT_RGBA) << 0x80112233u;
    QTest::newRow("BGRA") << uint(SPA_VIDEO_FORMAT_BGRA) << 0x80332211u;
    // In ARGB the first byte is alpha: A 0x11, R 0x22, G 0x33, B 0x80.
    QTest::newRow("ARGB") << uint(SPA_VIDEO_FORMAT_ARGB) << 0x11223380u;
    QTest::newRow("ABGR") << uint(SPA_VIDEO_FORMAT_ABGR) << 0x11803322u;
    // A format without alpha that the reader does not handle gives 0.
    QTest::newRow("unread format") << uint(SPA_VIDEO_FORMAT_RGB) << 0u;
}

void TestPortalUnits::pointerPixel()
{
    QFETCH(uint, format);
    QFETCH(uint, argb);
    const uint8_t pixel[4] = {0x11, 0x22, 0x33, 0x80};
    QCOMPARE(media::pointerPixelToArgb(pixel, format), argb);
}

// One PointerState carries through all the steps, so each step checks what an update keeps from
// the one before.
void TestPortalUnits::pointerUpdates()
{
    media::PointerState state;
    // Opaque red, 8x8, hot spot at 2,3.
    CursorBuffer first(1, QPoint(100, 50), QPoint(2, 3), 8, 0xff0000ffu);
    QVERIFY(media::updatePointer(&first.buffer, &state));
    QVERIFY(state.shown);
    QCOMPARE(state.size, QSize(8, 8));
    // topLeft is the position less the hot spot: (100-2, 50-3) = (98, 47).
    QCOMPARE(state.topLeft(), QPoint(98, 47));
    // memcpy stores 0xff0000ffu in host byte order; on a little-endian machine the bytes are ff 00
    // 00 ff. Read as RGBA, that is opaque red, ARGB 0xffff0000.
    QCOMPARE(state.argb.front(), 0xffff0000u);

    // A move sends no image: the last one and its hot spot stay.
    CursorBuffer moved(1, QPoint(10, 20), QPoint(0, 0));
    QVERIFY(media::updatePointer(&moved.buffer, &state));
    // The new position less the kept hot spot (2, 3) gives (10-2, 20-3) = (8, 17). The (0, 0) hot
    // spot of a buffer without an image is not taken.
    QCOMPARE(state.topLeft(), QPoint(8, 17));
    QCOMPARE(state.size, QSize(8, 8));

    // An image claiming more than the metadata holds is not read.
    CursorBuffer overrun(1, QPoint(10, 20), QPoint(0, 0), 4, 0xff00ff00u, 64);
    // The update still counts as one, but the size and pixels of the earlier image remain.
    QVERIFY(media::updatePointer(&overrun.buffer, &state));
    QCOMPARE(state.size, QSize(8, 8));
    QCOMPARE(state.argb.front(), 0xffff0000u);

    // An invalid cursor is a hidden one.
    CursorBuffer hidden(0, QPoint(0, 0), QPoint(0, 0));
    // Cursor id 0 marks an invalid cursor.
    QVERIFY(media::updatePointer(&hidden.buffer, &state));
    QVERIFY(!state.shown);

    // No cursor metadata at all: nothing changed.
    spa_buffer plain {};
    // With no SPA_META_Cursor in the buffer, updatePointer returns false and leaves the state
    // unchanged.
    QVERIFY(!media::updatePointer(&plain, &state));
}

QTEST_GUILESS_MAIN(TestPortalUnits)
#include "tst_portalunits.moc"
