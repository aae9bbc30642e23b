// Selection geometry of the capture overlay, driven by tables: drawing,
// clamping, moving, resizing, handles, hit test and the placement of the size
// label and the panels.
#include "CropGeometry.h"

#include <QtTest>

using namespace CropGeometry;

// Registers CropHandle with the meta-type system so it can be a column type in
// addColumn<CropHandle> and be read back by QFETCH in the resize tables.
Q_DECLARE_METATYPE(CropHandle)

namespace {
// Default overlay size for most rows. With it, the right-most usable column is 1918 and the
// bottom-most usable row is 1078 (W-2 and H-2).
const QSize screen(1920, 1080);

// Builds a QRect from two inclusive corners. For example, edges(10, 10, 109, 69) is 100 wide and
// 60 high, which makes expected rectangles easy to read as edge coordinates.
QRect edges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }
} // namespace

// Each pair of slots follows QtTest's data-driven pattern. A _data slot fills named columns and
// rows, and its partner fetches one row per run. The last three slots have no table.
class TestCropGeometry : public QObject
{
    Q_OBJECT

private slots:
    void clamp_data();
    void clamp();
    void draw_data();
    void draw();
    void move_data();
    void move();
    void roundOffset_data();
    void roundOffset();
    void resize_data();
    void resize();
    void resizeNeverBelowMinimum();
    void handles();
    void handlesUpdate();
    void hitTest_data();
    void hitTest();
    void hover_data();
    void hover();
    void sizeLabel_data();
    void sizeLabel();
    void panel_data();
    void panel();
    void monitorOfArea_data();
    void monitorOfArea();
    void capture_data();
    void capture();
    void social_data();
    void social();
    void bands_data();
    void bands();
};

void TestCropGeometry::clamp_data()
{
    QTest::addColumn<QSize>("overlay");
    QTest::addColumn<QPoint>("in");
    QTest::addColumn<QPoint>("out");
    // clampPoint keeps each coordinate in [0, size-2]. Points already in range pass through
    // unchanged.
    QTest::newRow("inside") << screen << QPoint(500, 400) << QPoint(500, 400);
    QTest::newRow("negative") << screen << QPoint(-5, -1) << QPoint(0, 0);
    QTest::newRow("W-2 kept") << screen << QPoint(1918, 1078) << QPoint(1918, 1078);
    // With a width of 1920, column 1919 lies just outside the allowed range and drops to 1918. The
    // same holds for row 1079, which drops to 1078.
    QTest::newRow("W-1 to W-2") << screen << QPoint(1919, 1079) << QPoint(1918, 1078);
    QTest::newRow("far right") << screen << QPoint(5000, 3000) << QPoint(1918, 1078);
    // The bound follows the overlay argument, not the global screen. A 10x5 overlay caps the point
    // at (8, 3).
    QTest::newRow("small overlay") << QSize(10, 5) << QPoint(9, 4) << QPoint(8, 3);
}

void TestCropGeometry::clamp()
{
    QFETCH(QSize, overlay);
    QFETCH(QPoint, in);
    QFETCH(QPoint, out);
    QCOMPARE(clampPoint(in, overlay), out);
}

void TestCropGeometry::draw_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QRect>("expected");
    // The span is counted inclusively from press to cursor. Here 110-10+1 = 101 and 70-10+1 = 61
    // round down to multiples of 4, giving 100 and 60, so the right edge is 10+100-1 = 109.
    QTest::newRow("101x61 to 100x60") << QPoint(10, 10) << QPoint(110, 70) << edges(10, 10, 109, 69);
    QTest::newRow("102x62 to 100x60") << QPoint(10, 10) << QPoint(111, 71) << edges(10, 10, 109, 69);
    QTest::newRow("exact 100x60") << QPoint(10, 10) << QPoint(109, 69) << edges(10, 10, 109, 69);
    // A drag up and to the left still yields a rectangle anchored at the press point, extending
    // right and down at the 16x16 minimum.
    QTest::newRow("leftward and upward") << QPoint(100, 100) << QPoint(50, 60) << edges(100, 100, 115, 115);
    QTest::newRow("no drag") << QPoint(100, 100) << QPoint(100, 100) << edges(100, 100, 115, 115);
    // A 17-pixel span rounds down to 16, which is also the smallest size any row produces.
    QTest::newRow("17 wide stays 16") << QPoint(0, 0) << QPoint(16, 16) << edges(0, 0, 15, 15);
    QTest::newRow("20 wide") << QPoint(0, 0) << QPoint(19, 23) << edges(0, 0, 19, 23);
    // The clamped cursor is (1918, 1078), so the spans are 1919 and 1079. These round down to 1916
    // and 1076, so the right edge is 1915 and the bottom edge is 1075.
    QTest::newRow("to the clamped corner")
        << QPoint(0, 0) << clampPoint(QPoint(5000, 5000), screen) << edges(0, 0, 1915, 1075);
    QTest::newRow("width reaches W-2") << QPoint(2, 2) << clampPoint(QPoint(1919, 1079), screen)
                                       << edges(2, 2, 1917, 1077);
    // Starting at 3, the span 1918-3+1 = 1916 is already a multiple of 4, so the rectangle ends
    // exactly on the last allowed column and row.
    QTest::newRow("width ends at W-2") << QPoint(3, 3) << clampPoint(QPoint(1919, 1079), screen)
                                       << edges(3, 3, 1918, 1078);
}

void TestCropGeometry::draw()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, cursor);
    QFETCH(QRect, expected);
    const QRect r = drawnSelection(press, cursor);
    QCOMPARE(r, expected);
    // Normalizing first means a rectangle stored with swapped corners would still be checked on
    // its real size.
    QCOMPARE(r.normalized().width() % 4, 0);
    QCOMPARE(r.normalized().height() % 4, 0);
    QVERIFY(r.right() <= screen.width() - 2);
    QVERIFY(r.bottom() <= screen.height() - 2);
}

void TestCropGeometry::move_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    const QRect area = edges(10, 10, 109, 69);
    QTest::newRow("plain") << area << QPoint(30, -5) << area.translated(30, -5);
    // moveLimit gives the largest top-left that keeps the rectangle inside. For the right side,
    // 1918-100+1 = 1819, and any larger delta stops there.
    QTest::newRow("against the right edge") << area << QPoint(5000, 0) << edges(1819, 10, 1918, 69);
    QTest::newRow("against the bottom edge") << area << QPoint(0, 5000) << edges(10, 1019, 109, 1078);
    // Negative deltas stop at 0, so the rectangle keeps its 100x60 size at the origin.
    QTest::newRow("against the top-left") << area << QPoint(-500, -500) << edges(0, 0, 99, 59);
    // A delta of (1809, 1009) lands exactly on the limit (1819, 1019). It shows that the limit
    // itself is reachable and not one short.
    QTest::newRow("exactly to the limit") << area << QPoint(1809, 1009) << edges(1819, 1019, 1918, 1078);
}

void TestCropGeometry::move()
{
    QFETCH(QRect, selection);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    const QPoint limit = moveLimit(selection, screen);
    // The delta is applied to the start position given as the second argument, and the result is
    // then held between 0 and the limit.
    const QRect moved = movedSelection(selection, selection.topLeft(), limit, delta);
    QCOMPARE(moved, expected);
    QCOMPARE(moved.size(), selection.size());
    QVERIFY(moved.right() <= screen.width() - 2);
    QVERIFY(moved.bottom() <= screen.height() - 2);
}

void TestCropGeometry::roundOffset_data()
{
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("0") << 0 << 0;
    // roundedOffset truncates toward zero to a multiple of 4. Offsets of -3..3 become 0, 7 becomes
    // 4, and -7 becomes -4, not -8.
    QTest::newRow("3") << 3 << 0;
    QTest::newRow("-3") << -3 << 0;
    QTest::newRow("4") << 4 << 4;
    QTest::newRow("7") << 7 << 4;
    QTest::newRow("-7") << -7 << -4;
    QTest::newRow("-8") << -8 << -8;
    QTest::newRow("101") << 101 << 100;
}

void TestCropGeometry::roundOffset()
{
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(roundedOffset(in), out);
}

void TestCropGeometry::resize_data()
{
    QTest::addColumn<CropHandle>("handle");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    // 100x60 from (100, 100) to (199, 159); middle (149, 129).
    QTest::newRow("left +7") << HandleLeft << QPoint(7, 0) << edges(104, 100, 199, 159);
    QTest::newRow("left -7") << HandleLeft << QPoint(-7, 0) << edges(96, 100, 199, 159);
    QTest::newRow("right +7") << HandleRight << QPoint(7, 3) << edges(100, 100, 203, 159);
    QTest::newRow("right -7") << HandleRight << QPoint(-7, 0) << edges(100, 100, 195, 159);
    // Edge handles use only their own axis. The x of 50 is dropped, and -7 rounds to -4, giving a
    // top of 96.
    QTest::newRow("top -7 ignores x") << HandleTop << QPoint(50, -7) << edges(100, 96, 199, 159);
    QTest::newRow("bottom +7 ignores x") << HandleBottom << QPoint(-50, 7) << edges(100, 100, 199, 163);
    // Corner handles round each axis separately. (-9, -13) becomes (-8, -12), which moves the
    // top-left to (92, 88).
    QTest::newRow("top-left") << HandleTopLeft << QPoint(-9, -13) << edges(92, 88, 199, 159);
    QTest::newRow("top-right") << HandleTopRight << QPoint(9, -13) << edges(100, 88, 207, 159);
    QTest::newRow("bottom-right") << HandleBottomRight << QPoint(9, 13) << edges(100, 100, 207, 171);
    QTest::newRow("bottom-left") << HandleBottomLeft << QPoint(-9, 13) << edges(92, 100, 199, 171);
    // When the left edge is pushed past the right one, it stops at the 16-pixel minimum: 199-16+1
    // = 184. The opposite edge never moves.
    QTest::newRow("left past the right edge") << HandleLeft << QPoint(500, 0) << edges(184, 100, 199, 159);
    QTest::newRow("right past the left edge") << HandleRight << QPoint(-500, 0) << edges(100, 100, 115, 159);
    QTest::newRow("top past the bottom edge") << HandleTop << QPoint(0, 500) << edges(100, 144, 199, 159);
    QTest::newRow("bottom past the top edge") << HandleBottom << QPoint(0, -500) << edges(100, 100, 199, 115);
    QTest::newRow("top-left past both") << HandleTopLeft << QPoint(500, 500) << edges(184, 144, 199, 159);
    // The screen clamp wins over rounding. The right edge stops at 1918, so the width 1819 is not
    // a multiple of 4.
    QTest::newRow("right off screen") << HandleRight << QPoint(5000, 0) << edges(100, 100, 1918, 159);
    QTest::newRow("bottom off screen") << HandleBottom << QPoint(0, 5000) << edges(100, 100, 199, 1078);
    // Dragging far left stops the left edge at column 0, and the right edge stays at 199.
    QTest::newRow("left off screen") << HandleLeft << QPoint(-5000, 0) << edges(0, 100, 199, 159);
    QTest::newRow("top off screen") << HandleTop << QPoint(0, -5000) << edges(100, 0, 199, 159);
}

void TestCropGeometry::resize()
{
    QFETCH(CropHandle, handle);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    const QRect start = edges(100, 100, 199, 159);
    // The same rectangle is passed as both the live and the start argument. The delta is therefore
    // measured from the press-time rectangle, as in a single move event.
    QCOMPARE(resizedSelection(start, start, handle, delta, screen), expected);
}

void TestCropGeometry::resizeNeverBelowMinimum()
{
    // A drag is a sequence of moves; the live rectangle carries the last one.
    const QRect start = edges(100, 100, 199, 159);
    // Walks the integer values from HandleTopLeft up to HandleLeft and casts each to CropHandle.
    // This covers every handle whose value lies in that range.
    for (int h = HandleTopLeft; h <= HandleLeft; ++h) {
        QRect live = start;
        // Steps from -600 to 600 by 37, with x and y pushed in opposite directions. Each result
        // feeds the next call as the live rectangle while start stays fixed. This checks the
        // minimum and the screen bounds after a chain of moves, not only a single move.
        for (int step = -600; step <= 600; step += 37) {
            live = resizedSelection(live, start, static_cast<CropHandle>(h), QPoint(step, -step), screen);
            QVERIFY2(live.width() >= 16 && live.height() >= 16,
                     qPrintable(QString("handle %1 step %2").arg(h).arg(step)));
            QVERIFY(live.left() >= 0 && live.top() >= 0);
            QVERIFY(live.right() <= 1918 && live.bottom() <= 1078);
        }
    }
}

void TestCropGeometry::handles()
{
    // The area is 100x60 with corners (10, 20) and (109, 79). The middle column is 10+100/2-1 = 59
    // and the middle row is 20+60/2-1 = 49.
    const HandleRects rects = handleSquares(edges(10, 20, 109, 79));
    QCOMPARE(rects.size(), 8);
    // Each square is 7x7 and centred on its anchor point, spanning 3 pixels either side. The
    // top-left square is centred on (10, 20), giving (7, 17)-(13, 23).
    QCOMPARE(rects.value(HandleTopLeft), edges(7, 17, 13, 23));
    QCOMPARE(rects.value(HandleTop), edges(56, 17, 62, 23));
    QCOMPARE(rects.value(HandleTopRight), edges(106, 17, 112, 23));
    QCOMPARE(rects.value(HandleRight), edges(106, 46, 112, 52));
    QCOMPARE(rects.value(HandleBottomRight), edges(106, 76, 112, 82));
    QCOMPARE(rects.value(HandleBottom), edges(56, 76, 62, 82));
    QCOMPARE(rects.value(HandleBottomLeft), edges(7, 76, 13, 82));
    QCOMPARE(rects.value(HandleLeft), edges(7, 46, 13, 52));
    for (const QRect &r : rects)
        QCOMPARE(r.size(), QSize(7, 7));
}

void TestCropGeometry::handlesUpdate()
{
    const QRect area = edges(10, 20, 109, 79);
    HandleRects rects;
    // In the idle state, an empty map stays empty and no squares are created.
    updateHandleRects(rects, area, CropIdle);
    QVERIFY2(rects.isEmpty(), "no squares in the idle state");
    updateHandleRects(rects, area, CropSelecting);
    QCOMPARE(rects, handleSquares(area));
    // A raw selection drawn backwards is normalized first.
    HandleRects backwards;
    // The corners are passed swapped (bottom-right first). The expected squares equal those of the
    // normalized rectangle.
    updateHandleRects(backwards, QRect(QPoint(109, 79), QPoint(10, 20)), CropSelected);
    QCOMPARE(backwards, handleSquares(QRect(QPoint(109, 79), QPoint(10, 20)).normalized()));
    // Clearing the area empties the squares but keeps the keys.
    updateHandleRects(rects, QRect(), CropIdle);
    QCOMPARE(rects.size(), 8);
    for (const QRect &r : rects)
        QVERIFY(r.isNull());
}

void TestCropGeometry::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("handle");
    // Area (10,20)-(109,79): top-left square (7,17)-(13,23), grown (5,15)-(15,25).
    QTest::newRow("top-left centre") << QPoint(10, 20) << int(HandleTopLeft);
    // The hit area is the square grown by 2 pixels on every side: (5, 15)-(15, 25). Both of its
    // corners count as hits.
    QTest::newRow("grown corner edge") << QPoint(5, 15) << int(HandleTopLeft);
    QTest::newRow("grown far edge") << QPoint(15, 25) << int(HandleTopLeft);
    // One column left of the grown square misses, and hitHandle returns -1 when no handle is hit.
    QTest::newRow("just outside grown") << QPoint(4, 15) << -1;
    QTest::newRow("top") << QPoint(59, 18) << int(HandleTop);
    // The right square spans x 106..112, grown to 104..114, so x 113 still hits.
    QTest::newRow("right") << QPoint(113, 49) << int(HandleRight);
    QTest::newRow("bottom-right") << QPoint(111, 84) << int(HandleBottomRight);
    QTest::newRow("bottom-left") << QPoint(8, 81) << int(HandleBottomLeft);
    QTest::newRow("left") << QPoint(10, 49) << int(HandleLeft);
    // A point on the top edge between the corner and middle squares hits nothing. Only the eight
    // squares are sensitive.
    QTest::newRow("middle of an edge") << QPoint(30, 20) << -1;
    QTest::newRow("far away") << QPoint(800, 800) << -1;
}

void TestCropGeometry::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(int, handle);
    QCOMPARE(hitHandle(handleSquares(edges(10, 20, 109, 79)), point), handle);
}

void TestCropGeometry::hover_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("overPanel");
    QTest::addColumn<int>("cursor");
    // Area (10,20)-(109,79).
    QTest::newRow("inside") << QPoint(50, 50) << false << int(Qt::SizeAllCursor);
    // Being over the panel gives the arrow cursor even though (100, 75) lies inside the area.
    QTest::newRow("over the start panel") << QPoint(100, 75) << true << int(Qt::ArrowCursor);
    // (12, 22) is inside both the top-left square and the area, and the area wins. The move cursor
    // shows, so only the part of a handle outside the area resizes.
    QTest::newRow("inner part of a handle moves") << QPoint(12, 22) << false << int(Qt::SizeAllCursor);
    QTest::newRow("outer part of a handle resizes") << QPoint(8, 18) << false << int(Qt::SizeFDiagCursor);
    // (59, 16) is above the area but inside the grown top square (rows 15..25), so the cursor is
    // vertical resize.
    QTest::newRow("top") << QPoint(59, 16) << false << int(Qt::SizeVerCursor);
    QTest::newRow("top-right") << QPoint(111, 18) << false << int(Qt::SizeBDiagCursor);
    QTest::newRow("right") << QPoint(112, 49) << false << int(Qt::SizeHorCursor);
    QTest::newRow("bottom-right") << QPoint(112, 82) << false << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom") << QPoint(59, 82) << false << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-left") << QPoint(7, 82) << false << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(6, 49) << false << int(Qt::SizeHorCursor);
    QTest::newRow("outside") << QPoint(300, 300) << false << int(Qt::ArrowCursor);
}

void TestCropGeometry::hover()
{
    QFETCH(QPoint, point);
    QFETCH(bool, overPanel);
    QFETCH(int, cursor);
    const QRect area = edges(10, 20, 109, 79);
    // The cursor enum is compared as int so that QCOMPARE works on plain values.
    QCOMPARE(int(hoverCursor(area, handleSquares(area), point, overPanel)), cursor);
    // With the squares emptied, only the inside test is left.
    HandleRects cleared = handleSquares(area);
    updateHandleRects(cleared, QRect(), CropIdle);
    // Null squares never contain a point, so every row, even the top-left region and (0, 0), must
    // miss once the map is cleared.
    QCOMPARE(hitHandle(cleared, point), -1);
    QCOMPARE(int(hitHandle(cleared, QPoint(0, 0))), -1);
}

void TestCropGeometry::sizeLabel_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("pos");
    // sizeLabelPos is called with 43 below. With room, the label sits above the area at top-43-5,
    // so 100-48 = 52, aligned to the area's left column.
    QTest::newRow("room above") << edges(10, 100, 109, 159) << QPoint(10, 52);
    // A top of 48 gives 48-48 = 0, which is the last position that still fits above.
    QTest::newRow("exactly enough room") << edges(10, 48, 109, 159) << QPoint(10, 0);
    // A top of 47 would put the label at -1. It moves inside the area instead at top+5 = 52, which
    // by chance matches the first row.
    QTest::newRow("no room above") << edges(10, 47, 109, 159) << QPoint(10, 52);
    // An area at the top of the screen falls back to the inside position, 0+5.
    QTest::newRow("at the top") << edges(0, 0, 99, 59) << QPoint(0, 5);
}

void TestCropGeometry::sizeLabel()
{
    QFETCH(QRect, area);
    QFETCH(QPoint, pos);
    QCOMPARE(sizeLabelPos(area, 43), pos);
}

void TestCropGeometry::panel_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<QPoint>("pos");
    // This local QRect named screen hides the namespace-level QSize of the same name within this
    // function.
    const QRect screen(0, 0, 1920, 1080);
    // The panel's right column is the area's right minus 1: 299+200-1 = 498. Its top is 5 below
    // the area's bottom: 399+5 = 404.
    QTest::newRow("below") << edges(100, 100, 499, 399) << QSize(200, 43) << screen << QPoint(299, 404);
    // Bottom row 10 pixels above the screen's bottom row: inside the area,
    // its bottom edge 6 pixels above the area's bottom row.
    QTest::newRow("near the bottom goes inside")
        << edges(100, 100, 499, 1069) << QSize(200, 43) << screen << QPoint(299, 1021);
    // The bottom 1030 gives a top of 1035 and a panel bottom of 1035+42 = 1077, which still fits.
    QTest::newRow("last row that fits below")
        << edges(100, 100, 499, 1030) << QSize(200, 43) << screen << QPoint(299, 1035);
    // One row lower, the panel bottom below would be 1078, which does not fit. The panel goes
    // inside the area with its bottom at 1031-6 = 1025, giving a top of 983.
    QTest::newRow("first row that does not")
        << edges(100, 100, 499, 1031) << QSize(200, 43) << screen << QPoint(299, 983);
    // A second monitor 640x720 right of a 1280x1080 one: its own bottom row
    // (719) counts, and its left edge stops a panel wider than the room.
    const QRect second(1280, 0, 640, 720);
    QTest::newRow("second monitor, below")
        << edges(1400, 100, 1599, 299) << QSize(200, 43) << second << QPoint(1399, 304);
    // Against the second monitor's bottom row 719, a panel below would end at 704+42 = 746, so it
    // goes inside: 699-6-42 = 651.
    QTest::newRow("second monitor's bottom goes inside")
        << edges(1400, 500, 1599, 699) << QSize(200, 43) << second << QPoint(1399, 651);
    // Right-aligning would give x = 1346-252 = 1094, left of the monitor. It is held at the
    // monitor's left column, 1280.
    QTest::newRow("held at the second's left edge")
        << edges(1284, 300, 1347, 347) << QSize(253, 43) << second << QPoint(1280, 352);
    QTest::newRow("held at the screen's left edge")
        << edges(4, 300, 67, 347) << QSize(253, 43) << screen << QPoint(0, 352);
    // A panel wider than its monitor is also pinned to the monitor's left column and is not
    // centred.
    QTest::newRow("wider than the monitor")
        << edges(1300, 100, 1399, 199) << QSize(700, 43) << second << QPoint(1280, 204);
}

void TestCropGeometry::panel()
{
    QFETCH(QRect, area);
    QFETCH(QSize, panel);
    QFETCH(QRect, monitor);
    QFETCH(QPoint, pos);
    const QPoint p = panelPos(area, panel, monitor);
    QCOMPARE(p, pos);
    const QRect placed(p, panel);
    // These checks hold for every row. Unless the panel is pinned to the monitor's left edge, its
    // right column is area.right()-1. It sits either 5 rows below the area or with its bottom 6
    // rows above the area's bottom.
    if (placed.left() > monitor.left())
        QCOMPARE(placed.right(), area.right() - 1);
    if (placed.top() < area.bottom())
        QCOMPARE(placed.bottom(), area.bottom() - 6);
    else
        QCOMPARE(placed.top(), area.bottom() + 5);
}

void TestCropGeometry::monitorOfArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("monitor");
    const QRect first(0, 0, 1280, 1080);
    const QRect second(1280, 0, 640, 720);
    const QRect overlay(0, 0, 1920, 1080);
    QTest::newRow("on the first") << QRect(100, 100, 200, 200) << first;
    QTest::newRow("on the second") << QRect(1300, 100, 200, 200) << second;
    // The monitor sharing the most area with the selection is chosen. Here 100 columns lie on the
    // first and 200 on the second.
    QTest::newRow("mostly on the second") << QRect(1200, 100, 300, 200) << second;
    QTest::newRow("mostly on the first") << QRect(1000, 100, 300, 200) << first;
    // The columns 1180..1379 split 100/100 between the monitors. On a tie, the monitor listed
    // first is returned.
    QTest::newRow("half and half: the first") << QRect(1180, 100, 200, 200) << first;
    // The rectangle lies below the second monitor's last row (719) and right of the first monitor.
    // With no overlap at all, the third argument, the whole overlay, is returned.
    QTest::newRow("where no monitor shows") << QRect(1400, 800, 100, 100) << overlay;
}

void TestCropGeometry::monitorOfArea()
{
    QFETCH(QRect, area);
    QFETCH(QRect, monitor);
    const QList<QRect> monitors {QRect(0, 0, 1280, 1080), QRect(1280, 0, 640, 720)};
    QCOMPARE(monitorOf(area, monitors, QRect(0, 0, 1920, 1080)), monitor);
}

void TestCropGeometry::social_data()
{
    QTest::addColumn<QRect>("finished");
    QTest::addColumn<QPoint>("pos");
    // Share button 26x25 at x 350; social panel 120x43.
    QTest::newRow("below") << QRect(250, 500, 200, 43) << QPoint(303, 552);
    QTest::newRow("above near the bottom") << QRect(250, 1021, 200, 43) << QPoint(303, 968);
    // With the top at 984, the social panel below would end at 1036+42 = 1078, which fits. This
    // limit is one row lower than the one panelPos uses in its table.
    QTest::newRow("exactly enough room") << QRect(250, 984, 200, 43) << QPoint(303, 1036);
    // One row lower, the panel would end at 1079, so it goes above at 985-43-10 = 932.
    QTest::newRow("one row short") << QRect(250, 985, 200, 43) << QPoint(303, 932);
}

void TestCropGeometry::social()
{
    QFETCH(QRect, finished);
    QFETCH(QPoint, pos);
    // The share button is 9 rows below the finished panel's top. Only its centre column matters to
    // the expected x.
    const QRect share(350, finished.top() + 9, 26, 25);
    QCOMPARE(socialPanelPos(share, finished, QSize(120, 43), QRect(0, 0, 1920, 1080)), pos);
}

void TestCropGeometry::bands_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QVector<QRectF>>("expected");
    const double f = frameWidth;
    // Bands are listed as top, bottom, left, right. The side bands fill only the rows of the area
    // plus the frame, and the bottom and right bands start frameWidth past the area's inclusive
    // edge.
    QTest::newRow("middle") << edges(100, 50, 199, 109)
                            << QVector<QRectF> {QRectF(0, 0, 1920, 50), QRectF(0, 109 + f, 1920, 1080 - 109 - f),
                                                QRectF(0, 50, 100, 109 + f - 50),
                                                QRectF(199 + f, 50, 1920 - 199 - f, 109 + f - 50)};
    // An area at the origin leaves only the bottom and right bands.
    QTest::newRow("top-left corner") << edges(0, 0, 99, 59)
                                     << QVector<QRectF> {QRectF(0, 59 + f, 1920, 1080 - 59 - f),
                                                         QRectF(99 + f, 0, 1920 - 99 - f, 59 + f)};
    // An area at the last allowed corner leaves only the top and left bands.
    QTest::newRow("bottom-right corner") << edges(
        1819, 1019, 1918, 1078) << QVector<QRectF> {QRectF(0, 0, 1920, 1019), QRectF(0, 1019, 1819, 1078 + f - 1019)};
}

void TestCropGeometry::bands()
{
    QFETCH(QRect, area);
    QFETCH(QVector<QRectF>, expected);
    QCOMPARE(dimBands(area, screen), expected);
}

void TestCropGeometry::capture_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QRect>("expected");
    // An area resized against the right edge ends at column W - 2.
    QTest::newRow("odd width at the right edge") << edges(100, 100, 1918, 199) << 1.0 << QRect(100, 100, 1818, 100);
    QTest::newRow("odd height at the bottom edge") << edges(100, 100, 299, 1078) << 1.0 << QRect(100, 100, 200, 978);
    QTest::newRow("odd both") << edges(0, 0, 1918, 1078) << 1.0 << QRect(0, 0, 1918, 1078);
    QTest::newRow("even stays") << edges(200, 200, 299, 259) << 1.0 << QRect(200, 200, 100, 60);
    QTest::newRow("drawn backwards") << edges(299, 259, 200, 200) << 1.0 << QRect(201, 201, 98, 58);
    // With a ratio of 2 both position and size double, (100, 50) 200x100 becoming (200, 100)
    // 400x200, and both stay even.
    QTest::newRow("scaled twice") << edges(100, 50, 299, 149) << 2.0 << QRect(200, 100, 400, 200);
    QTest::newRow("scaled twice at the edge") << edges(100, 50, 958, 538) << 2.0 << QRect(200, 100, 1718, 978);
    // 101x101 at (101, 51) scaled by 1.5: the position 151.5, 76.5 becomes (152, 77), and the size
    // 151.5 ends at the even 150.
    QTest::newRow("scaled by 1.5") << edges(101, 51, 201, 151) << 1.5 << QRect(152, 77, 150, 150);
    // A null selection gives a null capture area.
    QTest::newRow("empty") << QRect() << 1.0 << QRect();
}

void TestCropGeometry::capture()
{
    QFETCH(QRect, selection);
    QFETCH(double, ratio);
    QFETCH(QRect, expected);
    const QRect got = captureArea(selection, ratio);
    QCOMPARE(got, expected);
    // The checks enforce even width and height for every row, including the null one, where both
    // are 0.
    QCOMPARE(got.width() % 2, 0);
    QCOMPARE(got.height() % 2, 0);
}

// Runs the test slots without creating a QApplication, since only geometry functions are called.
QTEST_APPLESS_MAIN(TestCropGeometry)
#include "tst_cropgeometry.moc"
