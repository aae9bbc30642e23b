// The record button's edge, slide and resting rules, from tables. The screen
// is 1920x1080 at the origin unless a row says otherwise; the available area
// is that screen without a 30-pixel bottom panel.
#include "SnapGeometry.h"

#include <QtTest>

using namespace SnapGeometry;

Q_DECLARE_METATYPE(SnapGeometry::Edge)
Q_DECLARE_METATYPE(SnapGeometry::State)

namespace {
const QRect screen1080(0, 0, 1920, 1080);
const QRect available1050(0, 0, 1920, 1050);
// The sizes of the shipped images.
const QSize sideImage(140, 80); // left and right
const QSize endImage(80, 140); // top and bottom
const QSize movingImage(80, 80);
} // namespace

class TestSnapGeometry : public QObject
{
    Q_OBJECT

private slots:
    void nearestEdge_data();
    void nearestEdge();
    void triangleBordersCountAsInside_data();
    void triangleBordersCountAsInside();
    void edgePosition_data();
    void edgePosition();
    void dockedPosition_data();
    void dockedPosition();
    void restingGeometry_data();
    void restingGeometry();
    void pressedTwinsShareTheirSizes_data();
    void pressedTwinsShareTheirSizes();
};

void TestSnapGeometry::nearestEdge_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<Edge>("edge");

    QTest::newRow("left middle") << screen1080 << QPoint(100, 540) << EdgeLeft;
    QTest::newRow("bottom middle") << screen1080 << QPoint(960, 1000) << EdgeBottom;
    QTest::newRow("top, right half") << screen1080 << QPoint(1000, 10) << EdgeTop;
    QTest::newRow("top, left half") << screen1080 << QPoint(300, 100) << EdgeTop;
    QTest::newRow("right middle") << screen1080 << QPoint(1800, 500) << EdgeRight;
    QTest::newRow("right, lower half") << screen1080 << QPoint(1800, 600) << EdgeRight;
    QTest::newRow("left, upper half") << screen1080 << QPoint(100, 400) << EdgeLeft;

    // The first and last columns and rows decide before any triangle, in the
    // order left, right, bottom, top, even where a triangle says otherwise.
    QTest::newRow("left column beats top") << screen1080 << QPoint(0, 5) << EdgeLeft;
    QTest::newRow("left column beats bottom") << screen1080 << QPoint(0, 1079) << EdgeLeft;
    QTest::newRow("right column beats top") << screen1080 << QPoint(1919, 0) << EdgeRight;
    QTest::newRow("right column beats bottom") << screen1080 << QPoint(1919, 1079) << EdgeRight;
    QTest::newRow("bottom row beats top") << screen1080 << QPoint(960, 1079) << EdgeBottom;
    QTest::newRow("bottom row near the left") << screen1080 << QPoint(3, 1079) << EdgeBottom;
    QTest::newRow("top row near the left") << screen1080 << QPoint(3, 0) << EdgeTop;
    QTest::newRow("top row near the right") << screen1080 << QPoint(1916, 0) << EdgeTop;

    // On a diagonal the triangle's border counts as inside: top in the upper
    // quarters, left and right in the lower ones. The quarters of this screen
    // are 960x540 from (0, 0) and (959, 539), so their diagonals pass through
    // every 137th column and 77th row.
    QTest::newRow("upper-left diagonal") << screen1080 << QPoint(411, 231) << EdgeTop;
    QTest::newRow("just below it") << screen1080 << QPoint(411, 232) << EdgeLeft;
    QTest::newRow("upper-right diagonal") << screen1080 << QPoint(1507, 231) << EdgeTop;
    QTest::newRow("just below that") << screen1080 << QPoint(1507, 232) << EdgeRight;
    QTest::newRow("lower-left diagonal") << screen1080 << QPoint(548, 770) << EdgeLeft;
    QTest::newRow("just right of it") << screen1080 << QPoint(549, 770) << EdgeBottom;
    QTest::newRow("lower-right diagonal") << screen1080 << QPoint(1370, 770) << EdgeRight;
    QTest::newRow("just left of that") << screen1080 << QPoint(1369, 770) << EdgeBottom;
    QTest::newRow("the middle") << screen1080 << QPoint(959, 539) << EdgeTop;

    QTest::newRow("off the screen, above") << screen1080 << QPoint(500, -40) << EdgeTop;
    QTest::newRow("off the screen, left") << screen1080 << QPoint(-40, 500) << EdgeTop;
    QTest::newRow("off the screen, below") << screen1080 << QPoint(960, 1100) << EdgeTop;

    // A second screen to the right: its own columns and diagonals.
    const QRect second(1920, 0, 1280, 1024);
    QTest::newRow("second screen, its left column") << second << QPoint(1920, 10) << EdgeLeft;
    QTest::newRow("second screen, near its left") << second << QPoint(1950, 500) << EdgeLeft;
    QTest::newRow("second screen, near its bottom") << second << QPoint(2560, 1000) << EdgeBottom;
    QTest::newRow("second screen, first screen's point") << second << QPoint(100, 540) << EdgeTop;
}

void TestSnapGeometry::nearestEdge()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, centre);
    QFETCH(Edge, edge);
    QCOMPARE(SnapGeometry::nearestEdge(centre, screen), edge);
}

void TestSnapGeometry::triangleBordersCountAsInside_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    // The top triangle of the upper-left quarter of a 100x100 square.
    QTest::newRow("corner") << QPoint(0, 0) << true;
    QTest::newRow("far corner") << QPoint(49, 49) << true;
    QTest::newRow("top edge") << QPoint(20, 0) << true;
    QTest::newRow("on the diagonal") << QPoint(30, 30) << true;
    QTest::newRow("inside") << QPoint(40, 10) << true;
    QTest::newRow("below the diagonal") << QPoint(30, 31) << false;
    QTest::newRow("above the square") << QPoint(20, -1) << false;
}

void TestSnapGeometry::triangleBordersCountAsInside()
{
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    QCOMPARE(pointInTriangle(point, QPoint(0, 0), QPoint(49, 0), QPoint(49, 49)), inside);
}

void TestSnapGeometry::edgePosition_data()
{
    QTest::addColumn<Edge>("edge");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("currentWidth");
    QTest::addColumn<QPoint>("end");

    // Right: flush with the area's right column, 1919 - 140 + 1; the current
    // y kept within [top, bottom - 80].
    QTest::newRow("right") << EdgeRight << QPoint(920, 445) << available1050 << 80 << QPoint(1780, 445);
    QTest::newRow("right, y above the area") << EdgeRight << QPoint(920, -30) << available1050 << 80 << QPoint(1780, 0);
    QTest::newRow("right, y below") << EdgeRight << QPoint(920, 1040) << available1050 << 80 << QPoint(1780, 969);
    QTest::newRow("right, y at the limit") << EdgeRight << QPoint(920, 969) << available1050 << 80 << QPoint(1780, 969);
    // Top: the moving image ends half an image below the top.
    QTest::newRow("top") << EdgeTop << QPoint(500, 300) << available1050 << 80 << QPoint(500, 70);
    QTest::newRow("top, x past the right") << EdgeTop << QPoint(1900, 30) << available1050 << 80 << QPoint(1839, 70);
    QTest::newRow("top, x left of the area") << EdgeTop << QPoint(-50, 30) << available1050 << 80 << QPoint(0, 70);
    // Bottom: flush with the area's bottom row, 1049 - 140 + 1.
    QTest::newRow("bottom") << EdgeBottom << QPoint(700, 950) << available1050 << 80 << QPoint(700, 910);
    QTest::newRow("bottom, x past the right")
        << EdgeBottom << QPoint(1900, 950) << available1050 << 80 << QPoint(1839, 910);
    // Left: the image's width less half the window's present width.
    QTest::newRow("left, moving image") << EdgeLeft << QPoint(30, 500) << available1050 << 80 << QPoint(100, 500);
    QTest::newRow("left, wider window") << EdgeLeft << QPoint(30, 500) << available1050 << 140 << QPoint(70, 500);
    QTest::newRow("left, y below") << EdgeLeft << QPoint(30, 1000) << available1050 << 80 << QPoint(100, 969);

    // An area that does not start at the origin (a panel at the top left).
    const QRect shifted(40, 30, 1880, 1050);
    QTest::newRow("shifted, top") << EdgeTop << QPoint(10, 10) << shifted << 80 << QPoint(40, 100);
    QTest::newRow("shifted, left") << EdgeLeft << QPoint(10, 10) << shifted << 80 << QPoint(140, 30);
    QTest::newRow("shifted, right") << EdgeRight << QPoint(10, 10) << shifted << 80 << QPoint(1780, 30);
    QTest::newRow("shifted, bottom") << EdgeBottom << QPoint(10, 10) << shifted << 80 << QPoint(40, 940);
}

void TestSnapGeometry::edgePosition()
{
    QFETCH(Edge, edge);
    QFETCH(QPoint, pos);
    QFETCH(QRect, available);
    QFETCH(int, currentWidth);
    QFETCH(QPoint, end);
    const QSize image = (edge == EdgeLeft || edge == EdgeRight) ? sideImage : endImage;
    QCOMPARE(SnapGeometry::edgePosition(edge, pos, available, image, currentWidth), end);
}

void TestSnapGeometry::dockedPosition_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QPoint>("slideEnd");
    QTest::addColumn<QPoint>("rest");
    QTest::newRow("top goes up to the area's top") << Top << QPoint(500, 100) << QPoint(500, 30);
    QTest::newRow("left goes to the area's left") << Left << QPoint(140, 300) << QPoint(40, 300);
    QTest::newRow("right stays") << Right << QPoint(1780, 300) << QPoint(1780, 300);
    QTest::newRow("bottom stays") << Bottom << QPoint(500, 940) << QPoint(500, 940);
}

void TestSnapGeometry::dockedPosition()
{
    QFETCH(State, state);
    QFETCH(QPoint, slideEnd);
    QFETCH(QPoint, rest);
    QCOMPARE(SnapGeometry::dockedPosition(state, slideEnd, QRect(40, 30, 1880, 1050)), rest);
}

void TestSnapGeometry::restingGeometry_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QPoint>("normalPos");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("halfHidden");
    QTest::addColumn<QPoint>("minimizedPos");
    QTest::addColumn<QPoint>("labelMinimizedPos");

    // Right and bottom: the window slides over the edge, the image stays.
    QTest::newRow("right") << Right << QPoint(1780, 445) << sideImage << QSize(70, 80) << QPoint(1850, 445)
                           << QPoint(0, 0);
    QTest::newRow("right pressed") << RightPressed << QPoint(1780, 445) << sideImage << QSize(70, 80)
                                   << QPoint(1850, 445) << QPoint(0, 0);
    QTest::newRow("bottom") << Bottom << QPoint(700, 910) << endImage << QSize(80, 70) << QPoint(700, 980)
                            << QPoint(0, 0);
    // Top and left: the window stays, the image slides out of it.
    QTest::newRow("top") << Top << QPoint(500, 0) << endImage << QSize(80, 70) << QPoint(500, 0) << QPoint(0, -70);
    QTest::newRow("top pressed") << TopPressed << QPoint(500, 0) << endImage << QSize(80, 70) << QPoint(500, 0)
                                 << QPoint(0, -70);
    QTest::newRow("left") << Left << QPoint(0, 300) << sideImage << QSize(70, 80) << QPoint(0, 300) << QPoint(-70, 0);
    // Odd sizes: the hidden part is what the truncated half leaves.
    QTest::newRow("right, odd width") << Right << QPoint(100, 10) << QSize(141, 80) << QSize(70, 80) << QPoint(171, 10)
                                      << QPoint(0, 0);
    QTest::newRow("top, odd height") << Top << QPoint(100, 0) << QSize(80, 141) << QSize(80, 70) << QPoint(100, 0)
                                     << QPoint(0, -71);
    QTest::newRow("moving hides nothing")
        << Moving << QPoint(920, 445) << movingImage << QSize(70, 80) << QPoint(920, 445) << QPoint(0, 0);
}

void TestSnapGeometry::restingGeometry()
{
    QFETCH(State, state);
    QFETCH(QPoint, normalPos);
    QFETCH(QSize, image);
    QFETCH(QSize, halfHidden);
    QFETCH(QPoint, minimizedPos);
    QFETCH(QPoint, labelMinimizedPos);
    QCOMPARE(halfHiddenSize(state, image, QSize(70, 80)), halfHidden);
    const Resting r = SnapGeometry::restingGeometry(state, normalPos, image, halfHidden);
    QCOMPARE(r.normalPos, normalPos);
    QCOMPARE(r.labelNormalPos, QPoint(0, 0));
    QCOMPARE(r.minimizedPos, minimizedPos);
    QCOMPARE(r.labelMinimizedPos, labelMinimizedPos);
}

void TestSnapGeometry::pressedTwinsShareTheirSizes_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<State>("twin");
    QTest::newRow("top") << Top << TopPressed;
    QTest::newRow("right") << Right << RightPressed;
    QTest::newRow("bottom") << Bottom << BottomPressed;
    QTest::newRow("left") << Left << LeftPressed;
    QTest::newRow("moving has none") << Moving << Moving;
    QTest::newRow("no state has none") << NoState << Moving;
}

void TestSnapGeometry::pressedTwinsShareTheirSizes()
{
    QFETCH(State, state);
    QFETCH(State, twin);
    QCOMPARE(pressedTwin(state), twin);
    if (twin == Moving) {
        QVERIFY(!arePressedTwins(state, twin));
        return;
    }
    QCOMPARE(pressedTwin(twin), state);
    QVERIFY(arePressedTwins(state, twin));
    QVERIFY(arePressedTwins(twin, state));
    QCOMPARE(hideMethod(state), hideMethod(twin));
    const QSize image = (state == Left || state == Right) ? sideImage : endImage;
    QCOMPARE(halfHiddenSize(state, image, {}), halfHiddenSize(twin, image, {}));
}

QTEST_APPLESS_MAIN(TestSnapGeometry)
#include "tst_snapgeometry.moc"
