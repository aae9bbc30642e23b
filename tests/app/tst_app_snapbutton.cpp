// The floating record button and the Print Screen key of the real program in
// the test desktop, used as a user would: the pointer and keys through
// xdotool, windows and their states read back from the X server.
#include "DesktopInput.h"
#include "DesktopSession.h"

#include "GlobalKey.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWidget>

using namespace DesktopSession;
using namespace DesktopInput;

namespace {

// The desktop is 1920x1080 with a 30-pixel panel at the bottom, so the
// available area is 1920x1050; the button starts at (920, 445), centred with
// its bottom just above the middle, and slides to the right edge.
const QRect dockedRightWhole(1780, 445, 140, 80);
const QRect dockedRightHalf(1850, 445, 70, 80);

bool isButtonSize(const QSize& s)
{
    static const QList<QSize> sizes {{140, 80}, {70, 80}, {80, 140}, {80, 70}, {80, 80}};
    return sizes.contains(s);
}

// The record button's window, if it is on the screen.
ProgramWindow recordButton()
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (isButtonSize(w.geometry.size()))
            return w;
    return {};
}

QRect recordButtonGeometry() { return recordButton().geometry; }

QString overlayWindowId()
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (w.geometry == QRect(0, 0, 1920, 1080))
            return w.id;
    return {};
}

// The overlay's panels are 43 pixels high; the one whose top edge is at `top`.
QRect panelAt(int top)
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (w.geometry.height() == 43 && w.geometry.top() == top)
            return w.geometry;
    return {};
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The tray menu entry at `index` (0 to 5) of the menu opened by a right click.
void chooseTrayMenuEntry(int index)
{
    clickAt(trayIconsInPanel().first().center(), 3);
    QVERIFY2(waitFor(
                 [] {
                     for (const QRect& r : visibleProgramWindows())
                         if (r.height() > 6 * 15 && !isButtonSize(r.size()))
                             return true;
                     return false;
                 },
                 5000),
             "the tray menu opens");
    QRect menu;
    for (const QRect& r : visibleProgramWindows())
        if (r.height() > 6 * 15 && !isButtonSize(r.size()))
            menu = r;
    // Six entries of equal height.
    const QPoint entry(menu.left() + menu.width() / 3, menu.top() + menu.height() * (2 * index + 1) / 12);
    moveTo(entry);
    QTest::qWait(300);
    xdo({"click", "1"});
}

} // namespace

class TestAppSnapButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartDocksRightAndHoverSlidesItOut();
    void clickOpensTheOverlayAndClosingItBringsTheButtonBack();
    void dragDocksAtTheNearestEdge_data();
    void dragDocksAtTheNearestEdge();
    void hiddenButtonStaysHiddenAfterARestart();
    void printScreenOpensTheOverlay_data();
    void printScreenOpensTheOverlay();
    void printScreenHeldByAnotherProgram();
    void recordingLeavesTheFocusWhereItWas();

private:
    QProcess* startAndWaitForTheDock(Sandbox& sandbox);

    ProgramRunner programs;
    QString binary;
    // The application the user is working in.
    std::unique_ptr<QWidget> work;
};

void TestAppSnapButton::init()
{
    binary = qEnvironmentVariable("VIDLARK_BIN");
    QVERIFY2(QFileInfo(binary).isExecutable(), "VIDLARK_BIN must name the built program");
    QVERIFY2(trayIconsInPanel().isEmpty(), "a Vidlark tray icon is already docked");
    // Away from every place the button docks at in these tests.
    moveTo({500, 400});

    work = std::make_unique<QWidget>();
    work->setWindowTitle(QStringLiteral("The user's work"));
    work->setGeometry(200, 150, 600, 400);
    work->show();
    QVERIFY(QTest::qWaitForWindowExposed(work.get()));
    work->activateWindow();
    const QString id = QString::number(work->winId());
    QVERIFY2(waitFor([&] { return activeWindow() == id; }, 5000), "the user's window is active");
}

void TestAppSnapButton::cleanup()
{
    programs.stopAll();
    work.reset();
    waitFor([] { return trayIconsInPanel().isEmpty(); }, 5000);
}

QProcess* TestAppSnapButton::startAndWaitForTheDock(Sandbox& sandbox)
{
    QProcess* program = programs.start(binary, sandbox);
    if (!waitFor([] { return recordButtonGeometry() == dockedRightHalf; }))
        qWarning("the record button is at %s", qPrintable(describe(recordButtonGeometry())));
    return program;
}

void TestAppSnapButton::firstStartDocksRightAndHoverSlidesItOut()
{
    Sandbox sandbox;
    startAndWaitForTheDock(sandbox);
    QCOMPARE(recordButtonGeometry(), dockedRightHalf);
    // The inner half of the image is in view: the red dot sits in it.
    const QPoint dot = redDotIn(screenImage(), dockedRightHalf);
    QVERIFY2(!dot.isNull(), "the record dot shows in the visible half");
    QCOMPARE(sandbox.setting("Show snap button"), QVariant("true"));

    moveTo(dockedRightHalf.center());
    QVERIFY2(waitFor([] { return recordButtonGeometry() == dockedRightWhole; }, 5000),
             qPrintable("hovering shows the whole button; it is at " + describe(recordButtonGeometry())));
    moveTo({900, 700});
    QVERIFY2(waitFor([] { return recordButtonGeometry() == dockedRightHalf; }, 5000), "leaving hides half of it again");

    const QString states = windowStates(recordButton().id);
    QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR") && states.contains("_NET_WM_STATE_SKIP_PAGER")
                 && states.contains("_NET_WM_STATE_ABOVE"),
             qPrintable(states));
}

void TestAppSnapButton::clickOpensTheOverlayAndClosingItBringsTheButtonBack()
{
    Sandbox sandbox;
    startAndWaitForTheDock(sandbox);
    moveTo(dockedRightHalf.center());
    QVERIFY(waitFor([] { return recordButtonGeometry() == dockedRightWhole; }, 5000));
    clickAt(dockedRightWhole.center());
    QVERIFY2(waitFor([] { return !overlayWindowId().isEmpty(); }), "a click opens the capture overlay");
    QVERIFY2(recordButtonGeometry().isNull(), "the button is hidden while the overlay is open");

    xdo({"key", "Escape"});
    QVERIFY2(waitFor([] { return overlayWindowId().isEmpty(); }, 5000), "Escape closes the overlay");
    QVERIFY2(waitFor([] { return recordButtonGeometry().isValid(); }, 5000), "the button comes back");
    moveTo({900, 700});
    QVERIFY(waitFor([] { return recordButtonGeometry() == dockedRightHalf; }, 5000));
}

void TestAppSnapButton::dragDocksAtTheNearestEdge_data()
{
    QTest::addColumn<QList<QPoint>>("path");
    QTest::addColumn<QRect>("halfHidden");
    // The moving image is 80x80 and centred on the pointer.
    QTest::newRow("left half") << QList<QPoint> {{1700, 490}, {1000, 560}, {300, 600}} << QRect(0, 560, 70, 80);
    QTest::newRow("top") << QList<QPoint> {{1700, 400}, {1200, 200}, {700, 60}} << QRect(660, 0, 80, 70);
    QTest::newRow("bottom") << QList<QPoint> {{1700, 700}, {1300, 900}, {1000, 1000}} << QRect(960, 980, 80, 70);
    QTest::newRow("back to the right") << QList<QPoint> {{1800, 300}, {1750, 250}} << QRect(1850, 210, 70, 80);
}

void TestAppSnapButton::dragDocksAtTheNearestEdge()
{
    QFETCH(QList<QPoint>, path);
    QFETCH(QRect, halfHidden);
    Sandbox sandbox;
    startAndWaitForTheDock(sandbox);
    moveTo(dockedRightHalf.center());
    QVERIFY(waitFor([] { return recordButtonGeometry() == dockedRightWhole; }, 5000));

    drag(dockedRightWhole.center() + QPoint(30, 0), path);
    // The pointer goes its way: over the docked button it would keep it out.
    moveTo({500, 400});
    QVERIFY2(waitFor([&] { return recordButtonGeometry() == halfHidden; }),
             qPrintable("docked and half hidden; the button is at " + describe(recordButtonGeometry())));
    QVERIFY2(overlayWindowId().isEmpty(), "a drag is no click");
}

void TestAppSnapButton::hiddenButtonStaysHiddenAfterARestart()
{
    Sandbox sandbox;
    startAndWaitForTheDock(sandbox);
    // The button's own menu: one entry, checked.
    clickAt(dockedRightHalf.center(), 3);
    QVERIFY2(waitFor(
                 [] {
                     for (const QRect& r : visibleProgramWindows())
                         if (!isButtonSize(r.size()))
                             return true;
                     return false;
                 },
                 5000),
             "the button's menu opens");
    QRect menu;
    for (const QRect& r : visibleProgramWindows())
        if (!isButtonSize(r.size()))
            menu = r;
    moveTo(menu.center());
    QTest::qWait(300);
    xdo({"click", "1"});
    QVERIFY2(waitFor([] { return recordButtonGeometry().isNull(); }, 5000), "the entry hides the button");
    QVERIFY(waitFor([&] { return sandbox.setting("Show snap button") == QVariant("false"); }, 5000));

    programs.stopAll();
    QVERIFY(waitFor([] { return trayIconsInPanel().isEmpty(); }));
    programs.start(binary, sandbox);
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 1; }));
    QTest::qWait(1500);
    QVERIFY2(recordButtonGeometry().isNull(), "the choice survives the restart");

    // The tray menu's third entry, "Show/hide record button", brings it back.
    chooseTrayMenuEntry(2);
    QVERIFY2(waitFor([] { return recordButtonGeometry() == dockedRightHalf; }),
             qPrintable("the button appears and docks; it is at " + describe(recordButtonGeometry())));
    QCOMPARE(sandbox.setting("Show snap button"), QVariant("true"));
}

void TestAppSnapButton::printScreenOpensTheOverlay_data()
{
    QTest::addColumn<QString>("lockKey");
    QTest::newRow("no lock") << QString();
    QTest::newRow("Caps Lock on") << "Caps_Lock";
    QTest::newRow("Num Lock on") << "Num_Lock";
}

void TestAppSnapButton::printScreenOpensTheOverlay()
{
    QFETCH(QString, lockKey);
    Sandbox sandbox;
    startAndWaitForTheDock(sandbox);
    // A lock key toggles its modifier until it is pressed again.
    if (!lockKey.isEmpty())
        xdo({"key", lockKey});
    auto unlock = qScopeGuard([&] {
        if (!lockKey.isEmpty())
            xdo({"key", lockKey});
    });

    xdo({"key", "Print"});
    QVERIFY2(waitFor([] { return !overlayWindowId().isEmpty(); }), "Print Screen opens the capture overlay");
    QVERIFY(recordButtonGeometry().isNull());
    // Pressed again while it is open: still the one overlay.
    xdo({"key", "Print"});
    QTest::qWait(500);
    xdo({"key", "Escape"});
    QVERIFY(waitFor([] { return overlayWindowId().isEmpty(); }, 5000));
    QVERIFY(waitFor([] { return recordButtonGeometry().isValid(); }, 5000));
}

void TestAppSnapButton::printScreenHeldByAnotherProgram()
{
    GlobalKey other(GlobalKey::printScreen);
    QVERIFY2(other.active(), "this test holds the key itself");
    QSignalSpy otherPresses(&other, &GlobalKey::pressed);

    Sandbox sandbox;
    QProcess* program = startAndWaitForTheDock(sandbox);
    QCOMPARE(recordButtonGeometry(), dockedRightHalf);
    xdo({"key", "Print"});
    QVERIFY(waitFor([&] { return otherPresses.count() == 1; }, 5000));
    QCOMPARE(otherPresses.first().first().value<quint32>(), GlobalKey::printScreen);
    QTest::qWait(500);
    QVERIFY2(overlayWindowId().isEmpty(), "the key stays with the program that holds it");

    // The program works on without the key, and says so once.
    moveTo(dockedRightHalf.center());
    QVERIFY(waitFor([] { return recordButtonGeometry() == dockedRightWhole; }, 5000));
    clickAt(dockedRightWhole.center());
    QVERIFY2(waitFor([] { return !overlayWindowId().isEmpty(); }), "the button still opens the overlay");
    xdo({"key", "Escape"});
    QVERIFY(waitFor([] { return overlayWindowId().isEmpty(); }, 5000));
    QCOMPARE(program->state(), QProcess::Running);
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    QCOMPARE(errors.count("Print Screen"), 1);
    QVERIFY2(errors.contains("another program holds the Print Screen key"), qPrintable(errors));
}

void TestAppSnapButton::recordingLeavesTheFocusWhereItWas()
{
    const QString workId = QString::number(work->winId());
    Sandbox sandbox;
    startAndWaitForTheDock(sandbox);
    QCOMPARE(activeWindow(), workId);

    // The overlay takes the focus while it is open...
    xdo({"key", "Print"});
    QVERIFY(waitFor([] { return !overlayWindowId().isEmpty(); }));
    QVERIFY2(waitFor([] { return activeWindow() == overlayWindowId(); }, 5000), "the overlay is active");

    // ...and gives it back when the recording starts: 100x60 at (300, 300),
    // the start panel below it with its red record button.
    drag({300, 300}, {{350, 330}, {400, 360}});
    QTest::qWait(500);
    const QPoint recordDot = redDotIn(screenImage(), QRect(0, 364, 400, 43));
    QVERIFY2(!recordDot.isNull(), "the start panel shows its record button");
    clickAt(recordDot);
    QVERIFY(waitFor([] { return overlayWindowId().isEmpty() && panelAt(364).isValid(); }));
    QVERIFY2(waitFor([&] { return activeWindow() == workId; }, 5000),
             qPrintable("the user's window is active again, not " + activeWindow()));
    QCOMPARE(focusedWindow(), workId);

    // A click on the record panel does not take the focus either.
    const QRect recordPanel = panelAt(364);
    clickAt({recordPanel.left() + 20, recordPanel.center().y()});
    QTest::qWait(500);
    QCOMPARE(activeWindow(), workId);
    QCOMPARE(focusedWindow(), workId);

    // Every floating window keeps out of the taskbar and the pager: the
    // recording frame and the record panel now.
    const QList<ProgramWindow> floating = visibleProgramWindowsWithIds();
    int checked = 0;
    for (const ProgramWindow& w : floating) {
        if (w.geometry.width() <= 30 && w.geometry.height() <= 30)
            continue; // the tray icon
        const QString states = windowStates(w.id);
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR") && states.contains("_NET_WM_STATE_SKIP_PAGER"),
                 qPrintable(describe(w.geometry) + ": " + states));
        ++checked;
    }
    QVERIFY2(checked >= 2, "the frame and the record panel are on the screen");

    // Stopped: the finished and social panels, shown without the focus.
    clickAt({recordPanel.right() - 16, recordPanel.center().y()});
    QVERIFY(waitFor([] { return panelAt(364).isValid() && panelAt(364 + 42 + 10).isValid(); }, 10000));
    QTest::qWait(300);
    QCOMPARE(activeWindow(), workId);
    for (int top : {364, 364 + 42 + 10})
        for (const ProgramWindow& w : visibleProgramWindowsWithIds())
            if (w.geometry == panelAt(top))
                QVERIFY2(windowStates(w.id).contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(describe(w.geometry)));
}

VIDLARK_TEST_MAIN(QApplication, TestAppSnapButton)
#include "tst_app_snapbutton.moc"
