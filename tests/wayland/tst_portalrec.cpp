// vidlark-rec, the real tool, where the screen comes through the portal: it
// takes the program's choice of backend, records the stand-in's colour bars
// with the permission the program keeps, and leaves no file when nothing
// can be shared. Runs inside with-portal.sh, itself inside the X11 test
// desktop, so a tool that fell back to X11 would record Xvfb, not the bars.
#include "MediaTestSupport.h"
#include "PortalTestSupport.h"
#include "PortalTokenSetting.h"

#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A recording of a second and a half ends well within this; it only bounds
// a tool that hangs.
constexpr int kRunWaitMs = 30000;

// exitCode stays -1 when the tool had to be killed after kRunWaitMs or did not exit normally, and
// errors then stays empty, so the checks for 0 and for a positive code both fail on a hung or
// crashed run.
struct RecRun {
    int exitCode = -1;
    QString errors;
};

// The program's settings, as vidlark-rec and Vidlark find them.
QString programSettingsPath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/vidlark.org/Vidlark.conf");
}

QString keptToken()
{
    // An absent key reads as an empty string, which the tests take to mean that no permission is
    // kept.
    return QSettings(programSettingsPath(), QSettings::IniFormat).value(PortalTokenSetting::key()).toString();
}

void forgetToken()
{
    // The QSettings object writes the removal to the file when it is destroyed at the end of this
    // function, which is before vidlark-rec is started and reads the file.
    QSettings settings(programSettingsPath(), QSettings::IniFormat);
    settings.remove(PortalTokenSetting::key());
}

// Runs vidlark-rec with `session` (variables to set; an empty value unsets).
RecRun runRec(const QStringList &arguments, const QMap<QString, QString> &session)
{
    // The runner's own session variables are dropped first and the row's entries are inserted
    // after them, so only the row describes the session. For example, the "Wayland display" row
    // leaves XDG_SESSION_TYPE unset and sets WAYLAND_DISPLAY=wayland-9.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "VIDLARK_CAPTURE"})
        env.remove(QString::fromLatin1(name));
    for (auto it = session.cbegin(); it != session.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess rec;
    rec.setProcessEnvironment(env);
    rec.start(mediatest::vidlarkRecPath(), arguments);
    RecRun run;
    // After a kill, the run is returned with exitCode -1 and no stderr.
    if (!rec.waitForFinished(kRunWaitMs)) {
        rec.kill();
        rec.waitForFinished();
        return run;
    }
    // A crash also maps to -1, so givesUpWithoutAFile's `> 0` check does not accept a crash as a
    // reported refusal.
    run.exitCode = rec.exitStatus() == QProcess::NormalExit ? rec.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(rec.readAllStandardError());
    return run;
}

using Session = QMap<QString, QString>;

const Session waylandSession {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")}};

} // namespace

class TestPortalRec : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordsTheBars_data();
    void recordsTheBars();
    void keptPermissionIsTheProgramsToo();
    void givesUpWithoutAFile_data();
    void givesUpWithoutAFile();

private:
    QTemporaryDir m_dir;
};

// Each test starts from a granting user and a running source, and with an empty event log, so
// events() later reflects only that test's runs.
void TestPortalRec::init()
{
    QVERIFY2(QFile::exists(mediatest::vidlarkRecPath()), qPrintable(mediatest::vidlarkRecPath()));
    portaltest::setAnswer(QStringLiteral("grant"));
    QVERIFY(portaltest::control(QStringLiteral("ResumeSource")));
    portaltest::clearEvents();
}

void TestPortalRec::recordsTheBars_data()
{
    // Each row is a different way for the environment to select the portal. The last row says X11
    // but forces the portal through VIDLARK_CAPTURE.
    QTest::addColumn<Session>("session");
    QTest::newRow("Wayland session") << waylandSession;
    QTest::newRow("Wayland display") << Session {{QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-9")}};
    QTest::newRow("portal asked for on X11") << Session {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11")},
                                                         {QStringLiteral("VIDLARK_CAPTURE"), QStringLiteral("portal")}};
}

void TestPortalRec::recordsTheBars()
{
    QFETCH(Session, session);
    const QString file = m_dir.filePath(QStringLiteral("bars.mp4"));
    // The file is removed so a file left by an earlier data row cannot pass the probe.
    QFile::remove(file);
    const QRect area(100, 50, 400, 300);
    const RecRun run = runRec({QStringLiteral("--rect"), QStringLiteral("100,50,400,300"), QStringLiteral("--seconds"),
                               QStringLiteral("1.5"), file},
                              session);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    QString error;
    const QJsonObject info = mediatest::probe(file, &error);
    QVERIFY2(!info.isEmpty(), qPrintable(error));
    const QJsonObject video = mediatest::videoStream(info);
    QCOMPARE(video.value(QStringLiteral("width")).toInt(), area.width());
    QCOMPARE(video.value(QStringLiteral("height")).toInt(), area.height());

    // The area's part of the bars, each where it belongs.
    const QByteArray rgb = mediatest::decodeFrameRgb(file, 0.5, area.size());
    QVERIFY(!rgb.isEmpty());
    // Frame column x is monitor column area.x()+x on the 1280-wide source, so x=20 is checked
    // against the bar at monitor column 120. Frame row 150 is monitor row 200. The tolerance of 24
    // allows for encoding loss.
    for (int x : {20, 60, 100, 200, 300, 380}) {
        const QRgb seen = mediatest::averageColour(rgb, area.size(), x, 150, 3);
        const QColor want = portaltest::smpteBarAt(area.x() + x, 1280);
        QVERIFY2(mediatest::coloursClose(seen, want.rgb(), 24),
                 qPrintable(QStringLiteral("x=%1: %2, want %3").arg(x).arg(QColor(seen).name(), want.name())));
    }
}

void TestPortalRec::keptPermissionIsTheProgramsToo()
{
    // With no token kept, the first run must ask the user, which the "asked grant" event confirms.
    forgetToken();
    const QStringList arguments {QStringLiteral("--rect"), QStringLiteral("0,0,320,240"), QStringLiteral("--seconds"),
                                 QStringLiteral("1"), m_dir.filePath(QStringLiteral("kept.mp4"))};
    RecRun run = runRec(arguments, waylandSession);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY2(portaltest::events().contains(QStringLiteral("asked grant")), qPrintable(portaltest::events().join('|')));
    const QString first = keptToken();
    QVERIFY2(!first.isEmpty(), "the permission is kept in the program's settings");

    // The user would say no now, but is not asked again.
    portaltest::setAnswer(QStringLiteral("cancel"));
    portaltest::clearEvents();
    run = runRec(arguments, waylandSession);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QStringList events = portaltest::events();
    QVERIFY2(events.contains(QStringLiteral("restored")) && !events.contains(QStringLiteral("asked cancel")),
             qPrintable(events.join('|')));
    QVERIFY2(!keptToken().isEmpty(), "the token handed out this time is kept for the next start");
}

void TestPortalRec::givesUpWithoutAFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("rect");
    QTest::addColumn<QString>("message");
    // For the last row, 1000+400=1400 passes the 1280 width and 500+300=800 passes the 720 height,
    // so the tool refuses the area even though sharing is granted.
    QTest::newRow("sharing refused") << "cancel"
                                     << "100,50,400,300"
                                     << "Screen sharing was not allowed";
    QTest::newRow("sharing failed") << "fail"
                                    << "100,50,400,300"
                                    << "could not share the screen";
    // The monitor is 1280x720.
    QTest::newRow("area off the monitor")
        << "grant"
        << "1000,500,400,300"
        << "the area 1000,500 400x300 does not lie on one shared monitor (0,0 1280x720)";
}

void TestPortalRec::givesUpWithoutAFile()
{
    QFETCH(QString, answer);
    QFETCH(QString, rect);
    QFETCH(QString, message);
    // Without this, a token kept by an earlier test would be restored, and the row's answer would
    // never be asked.
    forgetToken();
    portaltest::setAnswer(answer);
    const QString file = m_dir.filePath(QStringLiteral("none.mp4"));
    const RecRun run = runRec({QStringLiteral("--rect"), rect, QStringLiteral("--seconds"), QStringLiteral("1"), file},
                              waylandSession);
    // Requiring a positive code rules out -1, the value for a hung or abnormal run.
    QVERIFY2(run.exitCode > 0, qPrintable(QStringLiteral("exit code %1").arg(run.exitCode)));
    QVERIFY2(run.errors.startsWith(QLatin1String("vidlark-rec: ")) && run.errors.contains(message),
             qPrintable(run.errors));
    QVERIFY2(!QFile::exists(file), "nothing was recorded, so no file");
}

// The tests only run the tool as a process and read files and settings, so no GUI application is
// created.
QTEST_GUILESS_MAIN(TestPortalRec)
#include "tst_portalrec.moc"
