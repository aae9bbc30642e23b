// The overlay on one X screen cut into two RandR monitors of different sizes
// (with-desktop.sh --monitors 1280x1080+0+0,640x720+1280+0), as Qt reads
// them: two screens. A flat window of a known colour on each monitor shows
// whose pixels end up where: the frozen picture covers both monitors pixel
// for pixel, a selection on the second records the second's pixels, and
// every panel stays on the monitor of the selection.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"

#include <QPainter>
#include <QScreen>

namespace {

const QRect firstMonitor(0, 0, 1280, 1080);
const QRect secondMonitor(1280, 0, 640, 720);

// A window of one colour, placed exactly where asked and kept above the rest.
class FlatWindow : public QWidget
{
public:
    FlatWindow(const QColor &colour, const QRect &geometry)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
        , colour(colour)
    {
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour); }

private:
    QColor colour;
};

const QColor red(224, 16, 16);
const QColor blue(16, 16, 224);

class MonitorsOverlay : public TestOverlay
{
public:
    MonitorsOverlay() { useRealScreenshot = true; }
    QImage frozenPicture() { return grabScreenshot().toImage(); }
};

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The panel (a window of its own or the start panel inside the overlay) in
// global coordinates lies inside `monitor`.
QString outsideOf(const QRect &monitor, QWidget *panel, const QString &name)
{
    const QRect global(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    if (monitor.contains(global))
        return QString();
    return QStringLiteral("%1 at %2 is not inside the monitor %3").arg(name, describe(global), describe(monitor));
}

} // namespace

class TestCropMonitors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frozenPictureCoversBothMonitors();
    void recordsTheSecondMonitor();
    void panelsStayOnTheSelectionsMonitor_data();
    void panelsStayOnTheSelectionsMonitor();

private:
    std::unique_ptr<FlatWindow> left;
    std::unique_ptr<FlatWindow> right;
};

void TestCropMonitors::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test desktop (tests/desktop/with-desktop.sh --monitors)");
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    QVERIFY2(screens == (QList<QRect> {firstMonitor, secondMonitor}),
             "run with with-desktop.sh --monitors 1280x1080+0+0,640x720+1280+0");
    left = std::make_unique<FlatWindow>(red, QRect(200, 200, 400, 300));
    right = std::make_unique<FlatWindow>(blue, QRect(1400, 100, 400, 300));
    left->show();
    right->show();
    QVERIFY(QTest::qWaitForWindowExposed(left.get()));
    QVERIFY(QTest::qWaitForWindowExposed(right.get()));
    QCursor::setPos(10, 1000);
}

void TestCropMonitors::frozenPictureCoversBothMonitors()
{
    MonitorsOverlay overlay;
    openOverlay(overlay);
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QCOMPARE(overlay.frameGeometry(), QRect(0, 0, 1920, 1080));

    // Each window's colour where it is on the screen, and the desktop just
    // outside it.
    const QImage frozen = overlay.frozenPicture();
    QCOMPARE(frozen.size(), QSize(1920, 1080));
    for (const auto &[window, colour] : {std::pair {left.get(), red}, std::pair {right.get(), blue}}) {
        const QRect g = window->geometry();
        for (const QPoint &p : {g.topLeft() + QPoint(2, 2), g.center(), g.bottomRight() - QPoint(2, 2)})
            QVERIFY2(frozen.pixelColor(p) == colour,
                     qPrintable(QStringLiteral("at %1,%2: %3").arg(p.x()).arg(p.y()).arg(frozen.pixelColor(p).name())));
        const QPoint outside = g.bottomRight() + QPoint(3, 3);
        QVERIFY(frozen.pixelColor(outside) != colour);
    }
    overlay.close();
}

void TestCropMonitors::recordsTheSecondMonitor()
{
    using namespace mediatest;
    MonitorsOverlay overlay;
    openOverlay(overlay);
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    // 320x240 from (1360, 40): the blue window from 40 pixels right of and
    // 60 below the area's corner.
    dragFromTo(&overlay, QPoint(1360, 40), QPoint(1680, 280));
    QCOMPARE(overlay.selectionRect().normalized(), QRect(1360, 40, 320, 240));

    overlay.record();
    QCOMPARE(overlay.recordWidth(), 320);
    QCOMPARE(overlay.recordHeight(), 240);
    QTest::qWait(1200);
    overlay.stopRecord();
    QVERIFY(waitForFinishedRecording());
    const QString file = overlay.recordingFilePath();
    const QJsonObject v = videoStream(probe(file));
    QCOMPARE(v.value("width").toInt(), 320);
    QCOMPARE(v.value("height").toInt(), 240);

    const QSize size(320, 240);
    const QByteArray rgb = decodeFrameRgb(file, 0.5, size);
    QVERIFY(!rgb.isEmpty());
    const QRgb inWindow = averageColour(rgb, size, 200, 150, 4);
    QVERIFY2(coloursClose(inWindow, blue.rgb(), 28), qPrintable(QColor(inWindow).name()));
    const QRgb beside = averageColour(rgb, size, 15, 150, 4);
    QVERIFY2(!coloursClose(beside, blue.rgb(), 60) && !coloursClose(beside, red.rgb(), 60),
             qPrintable(QColor(beside).name()));
    overlay.closeRecordFinishedPanel();
}

void TestCropMonitors::panelsStayOnTheSelectionsMonitor_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("monitor");
    // Panels are right-aligned with the area, which would put them across
    // the edge between the monitors.
    QTest::newRow("narrow, at the second's left edge") << QRect(1284, 300, 64, 48) << secondMonitor;
    // Below the area would be below the second monitor's bottom (719), in
    // the part of the X screen that no monitor shows.
    QTest::newRow("at the second's bottom") << QRect(1500, 600, 200, 100) << secondMonitor;
    QTest::newRow("on the first") << QRect(700, 500, 300, 200) << firstMonitor;
}

void TestCropMonitors::panelsStayOnTheSelectionsMonitor()
{
    QFETCH(QRect, area);
    QFETCH(QRect, monitor);
    MonitorsOverlay overlay;
    openOverlay(overlay);
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    dragFromTo(&overlay, area.topLeft(), area.bottomRight() + QPoint(1, 1));
    QCOMPARE(overlay.selectionRect().normalized(), area);

    QWidget *start = findAnywhere<QWidget>(QStringLiteral("StartRecordPanel"));
    QVERIFY(start && start->isVisible());
    QString wrong = outsideOf(monitor, start, "the start panel");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    overlay.record();
    QWidget *recording = panelWindow(QStringLiteral("RecordPanel"));
    QVERIFY(recording && recording->isVisible());
    wrong = outsideOf(monitor, recording, "the record panel");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QTest::qWait(600);
    overlay.stopRecord();

    for (const QString &name : {QStringLiteral("RecordFinishedPanel"), QStringLiteral("SocialButtonPanel")}) {
        QWidget *panel = panelWindow(name);
        QVERIFY2(panel && panel->isVisible(), qPrintable(name));
        wrong = outsideOf(monitor, panel, name);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
    overlay.closeRecordFinishedPanel();
}

CAPTURE_TEST_MAIN(TestCropMonitors)
#include "tst_cropmonitors.moc"
