// The real program on a desktop without a system tray (openbox alone, no
// panel), as GNOME is without an extension: every start shows the main window
// with the tray menu's entries, a second start brings it back and exits 1,
// the record button's menu carries the same entries, and hiding the record
// button always leaves a window to come back to.
#include "DesktopInput.h"
#include "DesktopSession.h"

#include <QCoreApplication>

using namespace DesktopSession;
using namespace DesktopInput;

namespace {

// The tray menu's entries, top to bottom, in the main window and in the
// record button's menu alike.
enum Entry { RecordVideo, History, ShowHide, Languages, Faq, Close, EntryCount };

bool isButtonSize(const QSize& s)
{
    static const QList<QSize> sizes {{140, 80}, {70, 80}, {80, 140}, {80, 70}, {80, 80}};
    return sizes.contains(s);
}

// Where a window's own area is on the screen, under the window manager's
// frame, as the X server reports it.
QRect clientArea(const QString& id)
{
    QRect r;
    for (const QString& line : runTool("xwininfo", {"-id", id}).split('\n')) {
        const QString value = line.section(':', 1).trimmed();
        if (line.contains("Absolute upper-left X"))
            r.moveLeft(value.toInt());
        if (line.contains("Absolute upper-left Y"))
            r.moveTop(value.toInt());
        if (line.trimmed().startsWith("Width:"))
            r.setWidth(value.toInt());
        if (line.trimmed().startsWith("Height:"))
            r.setHeight(value.toInt());
    }
    return r;
}

// The main window: the program's window titled with its name (the helper
// windows carry no title of their own).
ProgramWindow mainWindow()
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (runTool("xprop", {"-id", w.id, "WM_NAME"}).trimmed() == "WM_NAME(STRING) = \"Vidlark\"")
            return {w.id, clientArea(w.id)};
    return {};
}

bool mainWindowShown() { return !mainWindow().id.isEmpty(); }

// Shown, active and at rest: the window manager is done with it (openbox
// slides a window back from the minimized state, active all the way).
bool mainWindowInFront()
{
    const ProgramWindow before = mainWindow();
    if (before.id.isEmpty() || activeWindow() != before.id)
        return false;
    QTest::qWait(100);
    return mainWindow().geometry == before.geometry;
}

QRect recordButton()
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (isButtonSize(w.geometry.size()))
            return w.geometry;
    return {};
}

bool overlayShown()
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (w.geometry == QRect(0, 0, 1920, 1080))
            return true;
    return false;
}

// A window of the program that is neither the record button, the main
// window nor the overlay: a menu that just opened.
QRect openMenu(const QString& mainWindowId)
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (w.id != mainWindowId && !isButtonSize(w.geometry.size()) && w.geometry.height() > EntryCount * 15
            && w.geometry.width() < 1920)
            return w.geometry;
    return {};
}

// Clicks entry `entry` of a column of six entries of equal height filling
// `column`.
void clickEntry(const QRect& column, Entry entry)
{
    const QPoint at(column.left() + column.width() / 3,
                    column.top() + column.height() * (2 * entry + 1) / (2 * EntryCount));
    moveTo(at);
    QTest::qWait(300);
    xdo({"click", "1"});
}

// The window manager's own close (Alt+F4 in openbox), as a user closes it.
void closeWithTheWindowManager(const QString& id)
{
    xdo({"windowactivate", "--sync", id});
    xdo({"key", "--clearmodifiers", "alt+F4"});
}

} // namespace

class TestAppNoTray : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartBringsTheWindowBack_data();
    void secondStartBringsTheWindowBack();
    void hidingTheRecordButtonLeavesTheWindow();
    void recordingFromTheWindow();

private:
    QProcess* start(Sandbox& sandbox) { return programs.start(binary, sandbox); }
    int startAgain(const Sandbox& sandbox);
    ProgramRunner programs;
    QString binary;
};

void TestAppNoTray::init()
{
    binary = qEnvironmentVariable("VIDLARK_BIN");
    QVERIFY2(QFileInfo(binary).isExecutable(), "VIDLARK_BIN must name the built program");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run inside tests/desktop/with-desktop.sh --no-tray");
    QVERIFY2(runTool("xdotool", {"search", "--classname", "tint2"}).trimmed().isEmpty(),
             "this desktop has a panel: run with with-desktop.sh --no-tray");
    QVERIFY2(visibleProgramWindowsWithIds().isEmpty(), "a Vidlark window is already open");
}

void TestAppNoTray::cleanup()
{
    programs.stopAll();
    waitFor([] { return visibleProgramWindowsWithIds().isEmpty(); }, 5000);
}

// Another start by the same user: silent, exit code 1.
int TestAppNoTray::startAgain(const Sandbox& sandbox)
{
    QProcess again;
    again.setProcessEnvironment(sandbox.env);
    again.setWorkingDirectory(sandbox.work);
    again.start(binary);
    if (!again.waitForFinished(10000))
        return -1;
    if (!again.readAllStandardOutput().isEmpty() || !again.readAllStandardError().isEmpty())
        return -2;
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

void TestAppNoTray::secondStartBringsTheWindowBack_data()
{
    QTest::addColumn<QString>("goneHow");
    QTest::newRow("closed") << "closed";
    QTest::newRow("minimized") << "minimized";
}

void TestAppNoTray::secondStartBringsTheWindowBack()
{
    QFETCH(QString, goneHow);
    Sandbox sandbox;
    sandbox.turnRecordButtonOff();
    QProcess* first = start(sandbox);
    QVERIFY2(waitFor(mainWindowShown), "the start shows the main window");
    const ProgramWindow shown = mainWindow();
    QVERIFY2(shown.geometry.height() > EntryCount * 15, "it lists the tray menu's six entries");

    if (goneHow == "closed")
        closeWithTheWindowManager(shown.id);
    else
        xdo({"windowminimize", "--sync", shown.id});
    QVERIFY(waitFor([] { return !mainWindowShown(); }, 5000));
    QCOMPARE(first->state(), QProcess::Running);

    QCOMPARE(startAgain(sandbox), 1);
    QVERIFY2(waitFor(mainWindowInFront, 5000), "the running instance shows its window again, in front");
    QCOMPARE(mainWindow().geometry.size(), shown.geometry.size());
    QCOMPARE(first->state(), QProcess::Running);

    // Its last entry, "Close", ends the program as the tray menu's does.
    clickEntry(mainWindow().geometry, Close);
    QVERIFY2(first->waitForFinished(10000), "Close ends the program");
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
}

void TestAppNoTray::hidingTheRecordButtonLeavesTheWindow()
{
    Sandbox sandbox; // a first start: the record button is on
    QProcess* first = start(sandbox);
    QVERIFY(waitFor(mainWindowShown));
    QVERIFY2(waitFor([] { return recordButton().isValid(); }), "the record button shows too");
    closeWithTheWindowManager(mainWindow().id);
    QVERIFY(waitFor([] { return !mainWindowShown(); }, 5000));
    QVERIFY2(waitFor([] { return recordButton().size() == QSize(70, 80); }), "the button docks half hidden");

    // Its menu carries the tray menu's entries; the third hides it.
    clickAt(recordButton().center(), 3);
    QVERIFY2(waitFor([] { return openMenu(QString()).isValid(); }, 5000), "the button's menu opens");
    const QRect menu = openMenu(QString());
    QVERIFY2(menu.height() > EntryCount * 15, "with six entries");
    clickEntry(menu, ShowHide);
    QVERIFY2(waitFor([] { return recordButton().isNull(); }, 5000), "the entry hides the button");
    QVERIFY2(waitFor(mainWindowShown, 5000), "and the main window is there to come back to");
    QVERIFY(waitFor([&] { return sandbox.setting("Show snap button") == QVariant("false"); }, 5000));

    // Closed by the user, and started again later: still a way in.
    closeWithTheWindowManager(mainWindow().id);
    QVERIFY(waitFor([] { return !mainWindowShown(); }, 5000));
    QCOMPARE(startAgain(sandbox), 1);
    QVERIFY(waitFor(mainWindowInFront, 5000));
    clickEntry(mainWindow().geometry, Close);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);

    QProcess* next = start(sandbox);
    QVERIFY2(waitFor(mainWindowInFront), "a new start with the button off shows the window");
    QVERIFY(recordButton().isNull());

    // Its "Show/hide record button" brings the button back, checked.
    clickEntry(mainWindow().geometry, ShowHide);
    QVERIFY2(waitFor([] { return recordButton().isValid(); }), "the entry shows the button again");
    QVERIFY(waitFor([&] { return sandbox.setting("Show snap button") == QVariant("true"); }, 5000));
    QCOMPARE(next->state(), QProcess::Running);
}

void TestAppNoTray::recordingFromTheWindow()
{
    Sandbox sandbox;
    sandbox.turnRecordButtonOff();
    start(sandbox);
    QVERIFY(waitFor(mainWindowInFront));

    // Out of the overlay's frozen picture and of the recording.
    clickEntry(mainWindow().geometry, RecordVideo);
    QVERIFY2(waitFor(overlayShown), "\"Record video\" opens the overlay");
    QVERIFY2(!mainWindowShown(), "the main window steps aside");

    // With no record button, closing the overlay brings the window back.
    xdo({"key", "Escape"});
    QVERIFY2(waitFor([] { return !overlayShown(); }, 5000), "Escape closes the overlay");
    QVERIFY2(waitFor(mainWindowShown, 5000), "the main window is back");
}

VIDLARK_TEST_MAIN(QCoreApplication, TestAppNoTray)
#include "tst_app_notray.moc"
