// A desktop whose portal offers no screen sharing (xdg-desktop-portal runs,
// started on demand by D-Bus, but no backend implements ScreenCast): the
// user reads why, and nothing is shared, so nothing can be recorded black.
#include "PortalScreen.h"
#include "PortalShortcut.h"
#include "PortalSession.h"

#include <QSignalSpy>
#include <QtTest>

using media::PortalScreen;
using media::PortalSession;

class TestPortalMissing : public QObject
{
    Q_OBJECT

private slots:
    void noScreenSharingSaysSo();
    void noGlobalShortcutsSaysSo();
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

QTEST_GUILESS_MAIN(TestPortalMissing)
#include "tst_portalmissing.moc"
