// Where the history window and the snapshot button appear near the taskbar.
#include "Placement.h"

#include <QtTest>

using Placement::ScreenArea;

Q_DECLARE_METATYPE(QList<ScreenArea>)

namespace {
// The history window with its transparent margins around the 230 x 284 frame.
const QSize window(248, 302);
const QRect fullHd(0, 0, 1920, 1080);
} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void edgeFromGeometry_data();
    void edgeFromGeometry();
    void historyPosition_data();
    void historyPosition();
    void historyPositionOnScreens_data();
    void historyPositionOnScreens();
    void snapshotButtonStart_data();
    void snapshotButtonStart();
};

void TestPlacement::edgeFromGeometry_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("trayIcon");
    QTest::addColumn<int>("edge");

    const QRect noIcon;
    QTest::newRow("panel at the bottom") << fullHd << QRect(0, 0, 1920, 1050) << noIcon << 3;
    QTest::newRow("panel at the top") << fullHd << QRect(0, 30, 1920, 1050) << noIcon << 1;
    QTest::newRow("panel on the left") << fullHd << QRect(48, 0, 1872, 1080) << noIcon << 0;
    QTest::newRow("panel on the right") << fullHd << QRect(0, 0, 1872, 1080) << noIcon << 2;
    QTest::newRow("no panel") << fullHd << fullHd << noIcon << -1;
    QTest::newRow("second screen, panel at the bottom")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 994) << noIcon << 3;
    QTest::newRow("second screen, panel on its left")
        << QRect(1920, 0, 1280, 1024) << QRect(1950, 0, 1250, 1024) << noIcon << 0;
    QTest::newRow("screen above the origin, panel at its top")
        << QRect(0, -768, 1024, 768) << QRect(0, -740, 1024, 740) << noIcon << 1;
    // Two panels: the one that holds the tray icon is the taskbar.
    QTest::newRow("top and bottom panels, tray in the top one")
        << fullHd << QRect(0, 24, 1920, 1026) << QRect(1890, 2, 20, 20) << 1;
    QTest::newRow("top and bottom panels, tray in the bottom one")
        << fullHd << QRect(0, 24, 1920, 1026) << QRect(1890, 1053, 24, 24) << 3;
    QTest::newRow("top and bottom panels, no tray geometry: deeper cut")
        << fullHd << QRect(0, 24, 1920, 1026) << noIcon << 3;
    QTest::newRow("tray icon outside every cut strip")
        << fullHd << QRect(48, 0, 1872, 1080) << QRect(900, 500, 24, 24) << 0;
    QTest::newRow("available area reaching past the screen") << fullHd << QRect(0, 0, 3840, 1050) << noIcon << -1;
    QTest::newRow("no available area") << fullHd << QRect() << noIcon << -1;
}

void TestPlacement::edgeFromGeometry()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QRect, trayIcon);
    QFETCH(int, edge);
    QCOMPARE(Placement::taskbarEdge(screen, available, trayIcon), edge);
}

void TestPlacement::historyPosition_data()
{
    QTest::addColumn<QRect>("trayIcon");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");

    const QRect bottomFree(0, 0, 1920, 1050);
    // Icon centre (1901, 1064): x is capped at right - W = 1919 - 248.
    QTest::newRow("bottom, tray at the right end")
        << QRect(1890, 1053, 24, 24) << bottomFree << 3 << window << QPoint(1671, 747);
    // Icon centre (1001, 1064): lined up with the icon, 1001 - 124.
    QTest::newRow("bottom, tray in the middle")
        << QRect(990, 1053, 24, 24) << bottomFree << 3 << window << QPoint(877, 747);
    // Icon centre (21, 1064) would put x at -103: kept at the area's left.
    QTest::newRow("bottom, tray at the left end")
        << QRect(10, 1053, 24, 24) << bottomFree << 3 << window << QPoint(0, 747);
    // The area is 200 high, the window 302: the top stays at the area's top.
    QTest::newRow("bottom, area shorter than the window")
        << QRect(1890, 203, 24, 24) << QRect(0, 0, 1920, 200) << 3 << window << QPoint(1671, 0);

    const QRect topFree(0, 30, 1920, 1050);
    QTest::newRow("top, tray at the right end") << QRect(1890, 3, 24, 24) << topFree << 1 << window << QPoint(1671, 30);
    QTest::newRow("top, tray at the left end") << QRect(10, 3, 24, 24) << topFree << 1 << window << QPoint(0, 30);
    // Bottom of the area 229: the top moves up to 229 - 302 so the bottom stays inside.
    QTest::newRow("top, area shorter than the window")
        << QRect(1890, 3, 24, 24) << QRect(0, 30, 1920, 200) << 1 << window << QPoint(1671, -73);

    const QRect leftFree(30, 0, 1890, 1080);
    // Icon centre (14, 1061): y capped at 1079 - 302.
    QTest::newRow("left, tray at the bottom end")
        << QRect(3, 1050, 24, 24) << leftFree << 0 << window << QPoint(30, 777);
    // Icon centre (14, 500): centred on it, 500 - 151.
    QTest::newRow("left, tray in the middle") << QRect(3, 489, 24, 24) << leftFree << 0 << window << QPoint(30, 349);
    // Icon centre y 16 would put the top at -135: kept at the area's top.
    QTest::newRow("left, tray at the top end") << QRect(3, 5, 24, 24) << leftFree << 0 << window << QPoint(30, 0);

    const QRect rightFree(0, 0, 1890, 1080);
    QTest::newRow("right, tray at the bottom end")
        << QRect(1893, 1050, 24, 24) << rightFree << 2 << window << QPoint(1641, 777);
    QTest::newRow("right, tray at the top end")
        << QRect(1893, 5, 24, 24) << rightFree << 2 << window << QPoint(1641, 0);
    QTest::newRow("right, area shorter than the window")
        << QRect(1893, 5, 24, 24) << QRect(0, 0, 1890, 200) << 2 << window << QPoint(1641, 0);

    // Centred: 0 + 1920/2 - 248/2 and 0 + 1050/2 - 302/2.
    QTest::newRow("no edge") << QRect(1890, 1053, 24, 24) << bottomFree << -1 << window << QPoint(836, 374);
    QTest::newRow("edge out of range") << QRect(1890, 1053, 24, 24) << bottomFree << 7 << window << QPoint(836, 374);
    // Odd sizes: every half truncates (249/2 = 124, 303/2 = 151, 1051/2 = 525).
    QTest::newRow("no edge, odd sizes") << QRect() << QRect(100, 10, 1821, 1051) << -1 << QSize(249, 303)
                                        << QPoint(886, 384);
    // Icon centre (1000, 1064) - 249/2 = 876; bottom 1049 - 303 = 746.
    QTest::newRow("bottom, odd window size")
        << QRect(989, 1053, 24, 24) << bottomFree << 3 << QSize(249, 303) << QPoint(876, 746);
}

void TestPlacement::historyPosition()
{
    QFETCH(QRect, trayIcon);
    QFETCH(QRect, available);
    QFETCH(int, edge);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QCOMPARE(Placement::historyWidgetPosition(trayIcon, available, edge, size), position);
}

void TestPlacement::historyPositionOnScreens_data()
{
    QTest::addColumn<QList<ScreenArea>>("screens");
    QTest::addColumn<QRect>("trayIcon");
    QTest::addColumn<QPoint>("position");

    const ScreenArea bottomPanel {fullHd, QRect(0, 0, 1920, 1050)};
    const ScreenArea plain {fullHd, fullHd};
    const ScreenArea secondWithPanel {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 994)};

    QTest::newRow("one screen, bottom panel")
        << QList<ScreenArea> {bottomPanel} << QRect(1890, 1053, 24, 24) << QPoint(1671, 747);
    // The tray is on the second screen: its right end is 3199, its free
    // bottom 993; the first screen has no panel and plays no part.
    QTest::newRow("tray on the second screen, to the right of the first")
        << QList<ScreenArea> {plain, secondWithPanel} << QRect(3170, 997, 24, 24) << QPoint(2951, 691);
    QTest::newRow("tray at the second screen's left end")
        << QList<ScreenArea> {plain, secondWithPanel} << QRect(1925, 997, 24, 24) << QPoint(1920, 691);
    QTest::newRow("tray on the first of two screens")
        << QList<ScreenArea> {bottomPanel, secondWithPanel} << QRect(1890, 1053, 24, 24) << QPoint(1671, 747);
    // Without a tray geometry there is nothing to line up with: centred on
    // the primary screen's free area.
    QTest::newRow("no tray geometry") << QList<ScreenArea> {bottomPanel, secondWithPanel} << QRect()
                                      << QPoint(836, 374);
    // A corner on no screen falls back to the primary one.
    QTest::newRow("tray outside every screen")
        << QList<ScreenArea> {bottomPanel} << QRect(5000, 1053, 24, 24) << QPoint(1671, 747);
    QTest::newRow("no screens") << QList<ScreenArea> {} << QRect(1890, 1053, 24, 24) << QPoint(0, 0);
}

void TestPlacement::historyPositionOnScreens()
{
    QFETCH(QList<ScreenArea>, screens);
    QFETCH(QRect, trayIcon);
    QFETCH(QPoint, position);
    QCOMPARE(Placement::historyWidgetPosition(trayIcon, screens, window), position);
}

void TestPlacement::snapshotButtonStart_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<QPoint>("start");

    QTest::newRow("bottom panel") << QRect(0, 0, 1920, 1050) << QSize(80, 80) << QPoint(920, 445);
    // Measured from the desktop's origin: a left panel does not shift it right.
    QTest::newRow("left panel") << QRect(100, 0, 1820, 1080) << QSize(80, 80) << QPoint(870, 460);
    QTest::newRow("top panel") << QRect(0, 30, 1920, 1050) << QSize(80, 80) << QPoint(920, 445);
    QTest::newRow("odd sizes") << QRect(0, 0, 1366, 737) << QSize(81, 81) << QPoint(643, 287);
}

void TestPlacement::snapshotButtonStart()
{
    QFETCH(QRect, available);
    QFETCH(QSize, button);
    QFETCH(QPoint, start);
    QCOMPARE(Placement::snapshotButtonStart(available, button), start);
}

QTEST_APPLESS_MAIN(TestPlacement)
#include "tst_placement.moc"
