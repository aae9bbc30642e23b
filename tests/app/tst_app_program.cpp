// The real program in the test desktop: one instance per user, a guard that
// survives a crash, the stale "recorder.dat", the tray icon docked in the
// panel, "Close" from the tray menu, and the start-up language chosen from the
// locale. Every run gets its own HOME, XDG_CONFIG_HOME and private
// XDG_RUNTIME_DIR.
#include "DesktopSession.h"

#include <QCoreApplication>

#include <memory>

using namespace DesktopSession;

// Each test starts the built program through `programs` with its own Sandbox; cleanup stops them
// all and waits for the panel to empty, so the next init's check holds.
class TestAppProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void trayIconDocksAndCloseEndsTheProgram();
    void secondStartIsRefusedSilently();
    void crashedHolderDoesNotLockTheUserOut();
    void staleFileAtStart_data();
    void staleFileAtStart();
    void startupLanguageFromLocale_data();
    void startupLanguageFromLocale();
    void noDisplayIsReported();
    void toggleWithNoInstanceStartsOneWithTheOverlay();
    void togglePauseWithoutARecordingSaysSo();

private:
    QProcess* start(Sandbox& sandbox) { return programs.start(binary, sandbox); }
    ProgramRunner programs;
    QString binary;
};

void TestAppProgram::init()
{
    binary = qEnvironmentVariable("VIDLARK_BIN");
    QVERIFY2(QFileInfo(binary).isExecutable(), "VIDLARK_BIN must name the built program");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run inside tests/desktop/with-desktop.sh");
    // A leftover icon would throw off every count of docked icons below.
    QVERIFY2(trayIconsInPanel().isEmpty(), "a Vidlark tray icon is already docked");
}

void TestAppProgram::cleanup()
{
    programs.stopAll();
    waitFor([] { return trayIconsInPanel().isEmpty(); }, 5000);
}

void TestAppProgram::trayIconDocksAndCloseEndsTheProgram()
{
    Sandbox sandbox;
    // With the record button off, the only program window after the right click is the tray menu.
    sandbox.turnRecordButtonOff();
    QProcess* program = start(sandbox);
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 1; }));
    const QRect icon = trayIconsInPanel().first();
    // The bounds assume a 1920x1080 screen with a bottom panel: the icon ends in the last 30
    // pixels and right of x 1700.
    QVERIFY2(icon.bottom() >= 1050 && icon.right() > 1700, "the icon sits in the bottom panel's tray");
    // The program starts asynchronously, so the test waits until it has written its language.
    QVERIFY(waitFor([&] { return sandbox.setting("Language").isValid(); }));
    QCOMPARE(sandbox.setting("Language").toString(), QStringLiteral("en"));

    // Whatever the key holds when "Close" comes, the way out writes it again.
    {
        QSettings settings(sandbox.settingsPath(), QSettings::IniFormat);
        settings.remove("Language");
    }
    QVERIFY(!sandbox.setting("Language").isValid());

    QVERIFY(visibleProgramWindows().isEmpty());
    const QPoint centre = icon.center();
    runTool("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
    QVERIFY2(waitFor([] { return visibleProgramWindows().size() == 1; }, 5000), "the tray menu opens on a right click");
    const QRect menu = visibleProgramWindows().first();
    // Six entries, "Close" the last one.
    QVERIFY(menu.height() > 6 * 15);
    // height/12 above the bottom is the middle of the last of six equal rows; a 120-pixel menu has
    // 20-pixel rows, so the point sits 10 pixels up.
    const QPoint close(menu.left() + menu.width() / 3, menu.bottom() - menu.height() / 12);
    runTool("xdotool", {"mousemove", QString::number(close.x()), QString::number(close.y())});
    // Lets the pointer's hover reach the menu before the click.
    QTest::qWait(300);
    runTool("xdotool", {"click", "1"});

    QVERIFY2(program->waitForFinished(10000), "Close ends the program");
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    // The key removed earlier is back, written on the way out.
    QCOMPARE(sandbox.setting("Language").toString(), QStringLiteral("en"));
    QVERIFY(trayIconsInPanel().isEmpty());
    // A normal end leaves no lock behind.
    QVERIFY(!QFile::exists(sandbox.runtime + "/Vidlark.lock"));
}

void TestAppProgram::secondStartIsRefusedSilently()
{
    Sandbox sandbox;
    sandbox.turnRecordButtonOff();
    QProcess* first = start(sandbox);
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 1; }));

    // Created while the first instance runs; the refused start must still remove it.
    QFile stale(sandbox.work + "/recorder.dat");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("left over");
    stale.close();

    QProcess* second = start(sandbox);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 1);
    QCOMPARE(second->readAllStandardOutput(), QByteArray());
    QCOMPARE(second->readAllStandardError(), QByteArray());
    QVERIFY2(!QFile::exists(sandbox.work + "/recorder.dat"), "the refused start removes it too");

    // However long the holder has been running, its lock holds.
    QFile lock(sandbox.runtime + "/Vidlark.lock");
    QVERIFY(lock.open(QIODevice::ReadWrite));
    // Backdated a day: the lock's age alone does not free it.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    lock.close();
    QProcess* third = start(sandbox);
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 1);

    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(trayIconsInPanel().size(), 1);
    QVERIFY(visibleProgramWindows().isEmpty());

    // Another user is not locked out by this one.
    Sandbox otherUser;
    QProcess* other = start(otherUser);
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 2; }));
    QCOMPARE(other->state(), QProcess::Running);
}

void TestAppProgram::crashedHolderDoesNotLockTheUserOut()
{
    Sandbox sandbox;
    QProcess* first = start(sandbox);
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 1; }));
    first->kill(); // SIGKILL: no clean-up of any kind
    QVERIFY(first->waitForFinished(5000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    // The lock file left by the kill must not keep the next start out.
    QVERIFY2(QFile::exists(sandbox.runtime + "/Vidlark.lock"), "the crash leaves its lock behind");
    QVERIFY(waitFor([] { return trayIconsInPanel().isEmpty(); }));

    QProcess* next = start(sandbox);
    QVERIFY2(waitFor([] { return trayIconsInPanel().size() == 1; }), "the next start runs");
    QCOMPARE(next->state(), QProcess::Running);
}

void TestAppProgram::staleFileAtStart_data()
{
    QTest::addColumn<QString>("kind");
    // "removable" says whether the start should have deleted the entry; start-up goes on in every
    // case.
    QTest::addColumn<bool>("removable");
    QTest::newRow("plain file") << "file" << true;
    // The tests run as root, whom read-only permissions do not stop: an
    // immutable file and a non-empty directory really resist removal.
    QTest::newRow("immutable file") << "immutable" << false;
    QTest::newRow("non-empty directory") << "directory" << false;
}

void TestAppProgram::staleFileAtStart()
{
    QFETCH(QString, kind);
    QFETCH(bool, removable);
    Sandbox sandbox;
    const QString path = sandbox.work + "/recorder.dat";
    if (kind == "directory") {
        QVERIFY(QDir().mkpath(path));
        QFile inside(path + "/entry");
        QVERIFY(inside.open(QIODevice::WriteOnly));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    if (kind == "immutable") {
        // Skips when chattr fails or the flag does not stop a removal.
        if (QProcess::execute("chattr", {"+i", path}) != 0 || QFile(path).remove())
            QSKIP("this file system cannot make a file immutable");
    }
    // Clears the immutable flag when the test ends, even on failure, so the file can be deleted
    // afterwards.
    auto release = qScopeGuard([&] {
        if (kind == "immutable")
            QProcess::execute("chattr", {"-i", path});
    });

    QProcess* program = start(sandbox);
    QVERIFY2(waitFor([] { return trayIconsInPanel().size() == 1; }), "start-up goes on");
    QCOMPARE(program->state(), QProcess::Running);
    // The entry survives exactly when it could not be removed.
    QCOMPARE(QFileInfo::exists(path), !removable);
}

void TestAppProgram::startupLanguageFromLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    // Only Spanish locales give "es"; every other one, pt_BR included, gives "en", never "br".
    QTest::newRow("en_US") << "en_US.UTF-8"
                           << "en";
    QTest::newRow("fr_FR") << "fr_FR.UTF-8"
                           << "en";
    QTest::newRow("zh_CN") << "zh_CN.UTF-8"
                           << "en";
    QTest::newRow("es_ES") << "es_ES.UTF-8"
                           << "es";
    QTest::newRow("es_MX") << "es_MX.UTF-8"
                           << "es";
    QTest::newRow("pt_BR") << "pt_BR.UTF-8"
                           << "en";
    QTest::newRow("pt_PT") << "pt_PT.UTF-8"
                           << "en";
}

void TestAppProgram::startupLanguageFromLocale()
{
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    Sandbox sandbox;
    sandbox.env.insert("LANG", lang);
    QProcess* program = start(sandbox);
    QVERIFY(waitFor([&] { return sandbox.setting("Language").isValid(); }));
    QCOMPARE(sandbox.setting("Language").toString(), expected);
    QCOMPARE(program->state(), QProcess::Running);
    // First-run defaults come with the first start.
    QCOMPARE(sandbox.setting("first"), QVariant("false"));
    QCOMPARE(sandbox.setting("Show snap button"), QVariant("true"));
}

void TestAppProgram::noDisplayIsReported()
{
    Sandbox sandbox;
    sandbox.env.remove("DISPLAY");
    sandbox.env.remove("WAYLAND_DISPLAY");
    QProcess* program = start(sandbox);
    QVERIFY(program->waitForFinished(10000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    // Without DISPLAY or WAYLAND_DISPLAY the program exits 2 with a single-line message on
    // standard error.
    QCOMPARE(program->exitCode(), 2);
    const QString message = QString::fromLocal8Bit(program->readAllStandardError()).trimmed();
    QVERIFY2(message.contains("needs a graphical desktop"), qPrintable(message));
    QCOMPARE(message.count('\n'), 0);
}

void TestAppProgram::toggleWithNoInstanceStartsOneWithTheOverlay()
{
    // A desktop shortcut bound to `vidlark --toggle`, pressed before Vidlark
    // runs: it becomes the instance and opens the overlay over the desktop.
    Sandbox sandbox;
    sandbox.turnRecordButtonOff();
    QProcess* program = programs.start(binary, sandbox, {QStringLiteral("--toggle")});
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 1; }));
    QVERIFY(waitFor([] { return visibleProgramWindows().contains(QRect(0, 0, 1920, 1080)); }));
    QCOMPARE(program->state(), QProcess::Running);

    // Now that it runs, the next press only reaches it.
    QProcess second;
    second.setProcessEnvironment(sandbox.env);
    second.start(binary, {QStringLiteral("--toggle")});
    QVERIFY(second.waitForFinished(10000));
    // The second press hands off to the running instance and exits 0 without docking another icon.
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(trayIconsInPanel().size(), 1);
}

void TestAppProgram::togglePauseWithoutARecordingSaysSo()
{
    // No instance: nothing to pause, and none is started for it.
    Sandbox sandbox;
    sandbox.turnRecordButtonOff();
    QProcess alone;
    alone.setProcessEnvironment(sandbox.env);
    alone.start(binary, {QStringLiteral("--toggle-pause")});
    QVERIFY(alone.waitForFinished(10000));
    // With no instance, the press exits 1 with a message and starts nothing.
    QCOMPARE(alone.exitCode(), 1);
    const QString message = QString::fromLocal8Bit(alone.readAllStandardError());
    QVERIFY2(message.contains("no recording to pause"), qPrintable(message));
    QVERIFY(trayIconsInPanel().isEmpty());

    // An instance without a recording answers in its popup.
    programs.start(binary, sandbox);
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 1; }));
    QVERIFY(visibleProgramWindows().isEmpty());
    QProcess press;
    press.setProcessEnvironment(sandbox.env);
    press.start(binary, {QStringLiteral("--toggle-pause")});
    QVERIFY(press.waitForFinished(10000));
    QCOMPARE(press.exitCode(), 0);
    // With an instance running, the press exits 0 and the answer is a single popup window.
    QVERIFY2(waitFor([] { return visibleProgramWindows().size() == 1; }, 5000), "the popup shows");
}

VIDLARK_TEST_MAIN(QCoreApplication, TestAppProgram)
#include "tst_app_program.moc"
