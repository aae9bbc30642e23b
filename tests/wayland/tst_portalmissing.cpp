// A desktop whose portal offers no screen sharing (xdg-desktop-portal runs,
// started on demand by D-Bus, but no backend implements ScreenCast): the
// user reads why, and nothing is shared, so nothing can be recorded black,
// by the program or by vidlark-rec.
#include "PortalScreen.h"
#include "PortalShortcut.h"
#include "PortalSession.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using media::PortalScreen;
using media::PortalSession;

class TestPortalMissing : public QObject
{
    Q_OBJECT

private slots:
    void noScreenSharingSaysSo();
    void noGlobalShortcutsSaysSo();
    void vidlarkRecSaysSoAndWritesNothing();
};

void TestPortalMissing::noScreenSharingSaysSo()
{
    PortalScreen screen;
    QSignalSpy ready(&screen, &PortalScreen::ready);
    QSignalSpy failed(&screen, &PortalScreen::failed);
    screen.start();
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.size(), 1);
    const QString message = failed.first().at(0).toString();
    QVERIFY2(message.startsWith(QLatin1String("Recording the screen here needs the desktop's screen-sharing portal"))
                 || message.startsWith(QLatin1String("This desktop's screen-sharing portal cannot share")),
             qPrintable(message));
    QCOMPARE(ready.size(), 0);
    QVERIFY(screen.monitors().isEmpty());
}

void TestPortalMissing::noGlobalShortcutsSaysSo()
{
    PortalShortcut shortcut(QStringLiteral("toggle-recording"), QStringLiteral("Start or stop a recording"));
    QSignalSpy unavailable(&shortcut, &PortalShortcut::unavailable);
    shortcut.start();
    QVERIFY(unavailable.wait(30000));
    QCOMPARE(unavailable.first().at(0).toString(), QStringLiteral("the desktop offers no global shortcuts"));
    QVERIFY(!shortcut.isBound());
}

void TestPortalMissing::vidlarkRecSaysSoAndWritesNothing()
{
    // A Wayland session that still has an X server at hand (Xwayland, here
    // the test desktop's): grabbing that would record black, not the screen.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.remove(QStringLiteral("VIDLARK_CAPTURE"));
    const QString file = home.filePath(QStringLiteral("black.mp4"));
    QProcess rec;
    rec.setProcessEnvironment(env);
    rec.start(qEnvironmentVariable("VIDLARK_REC"),
              {QStringLiteral("--rect"), QStringLiteral("0,0,320,240"), QStringLiteral("--seconds"),
               QStringLiteral("1"), file});
    QVERIFY2(rec.waitForFinished(60000), "vidlark-rec ends by itself");
    QCOMPARE(rec.exitStatus(), QProcess::NormalExit);
    QVERIFY(rec.exitCode() != 0);
    const QString errors = QString::fromLocal8Bit(rec.readAllStandardError());
    QVERIFY2(errors.startsWith(
                 QLatin1String("vidlark-rec: Recording the screen here needs the desktop's screen-sharing portal"))
                 || errors.startsWith(QLatin1String("vidlark-rec: This desktop's screen-sharing portal cannot share")),
             qPrintable(errors));
    QVERIFY2(!QFile::exists(file), "nothing was recorded, so no file");
}

QTEST_GUILESS_MAIN(TestPortalMissing)
#include "tst_portalmissing.moc"
