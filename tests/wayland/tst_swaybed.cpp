// The Wayland test bed itself (with-sway.sh, two monitors, see
// CMakeLists.txt): a real compositor whose outputs are where the stand-in
// portal says its monitors are, a full-screen window that lands on the
// second one, and the two different pictures the portal shares, which the
// stand-in's controls pause, resume and close together.
#include "PipeWireStream.h"
#include "PortalScreen.h"
#include "PortalTestSupport.h"
#include "SwayTestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using media::PortalScreen;

namespace {

constexpr int kReadyWaitMs = 20000;
// sway places and paints a new window within a few frames.
constexpr int kPlaceWaitMs = 5000;
// The layout CMakeLists.txt gives: 800x600 at 0,0 and 640x480 right of it.
const QVector<QRect> kMonitors = {QRect(0, 0, 800, 600), QRect(800, 0, 640, 480)};
const QColor kWindowColour(0xc0, 0x20, 0x40);
// pixman paints exactly; a little room for rounding in the colour spaces.
constexpr int kTolerance = 2;
// The bars' colours are exact only away from their edges and from the
// picture's bottom third.
constexpr int kBarRow = 100;
// Long enough for a 30 frames/s source to send several frames.
constexpr int kSettleMs = 400;

QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

QString describe(const QColor &c) { return c.isValid() ? c.name() : QStringLiteral("(no picture)"); }

// How many frames each monitor's stream received so far.
QVector<uint64_t> framesReceived(const PortalScreen &portal)
{
    QVector<uint64_t> counts;
    for (const PortalScreen::Monitor &m : portal.monitors()) {
        uint64_t sequence = 0;
        uint8_t pixel[4];
        m.stream->copyNewest(pixel, 4, QSize(1, 1), &sequence);
        counts.push_back(sequence);
    }
    return counts;
}

bool startPortal(PortalScreen &portal, QString *error)
{
    QSignalSpy ready(&portal, &PortalScreen::ready);
    QSignalSpy failed(&portal, &PortalScreen::failed);
    portal.start();
    if (!QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, kReadyWaitMs) || ready.isEmpty()) {
        *error = failed.isEmpty() ? QStringLiteral("no answer") : failed.first().at(0).toString();
        return false;
    }
    return true;
}

} // namespace

class TestSwayBed : public QObject
{
    Q_OBJECT

private slots:
    void screensAreThePortalsMonitors();
    void fullScreenWindowOnTheSecondOutput();
    void portalSharesEachMonitorsPicture();
    void controlsActOnEveryMonitor();
};

void TestSwayBed::screensAreThePortalsMonitors()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QCOMPARE(QGuiApplication::screens().size(), kMonitors.size());
    for (int i = 0; i < kMonitors.size(); ++i) {
        QScreen *screen = screenNamed(swaytest::outputName(i));
        QVERIFY2(screen, qPrintable(swaytest::outputName(i)));
        QCOMPARE(screen->geometry(), kMonitors.at(i));
    }
}

void TestSwayBed::fullScreenWindowOnTheSecondOutput()
{
    QScreen *second = screenNamed(swaytest::outputName(1));
    QVERIFY(second);
    QWidget window;
    window.setWindowTitle(QStringLiteral("swaybed-window"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kWindowColour);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    // Qt puts a full-screen window on the screen its geometry is in.
    window.setGeometry(second->geometry());
    window.showFullScreen();

    swaytest::WindowPlace place;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     place = swaytest::findWindow(QStringLiteral("swaybed-window"));
                     return place.found && place.fullscreen;
                 },
                 kPlaceWaitMs),
             qPrintable(QStringLiteral("found %1, fullscreen %2").arg(place.found).arg(place.fullscreen)));
    QCOMPARE(place.output, swaytest::outputName(1));
    QCOMPARE(place.rect, kMonitors.at(1));

    // What the outputs really show: the window's colour over all of the
    // second, the first untouched.
    const QPoint centre(kMonitors.at(1).width() / 2, kMonitors.at(1).height() / 2);
    QColor seen;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     seen = swaytest::outputPixel(swaytest::outputName(1), centre);
                     return portaltest::near(seen, kWindowColour, kTolerance);
                 },
                 kPlaceWaitMs),
             qPrintable(describe(seen)));
    for (const QPoint corner : {QPoint(0, 0), QPoint(639, 479)})
        QVERIFY(portaltest::near(swaytest::outputPixel(swaytest::outputName(1), corner), kWindowColour, kTolerance));
    seen = swaytest::outputPixel(swaytest::outputName(0), QPoint(400, 300));
    QVERIFY2(portaltest::near(seen, swaytest::backgroundColour(0), kTolerance), qPrintable(describe(seen)));
}

void TestSwayBed::portalSharesEachMonitorsPicture()
{
    PortalScreen portal;
    QString error;
    QVERIFY2(startPortal(portal, &error), qPrintable(error));

    const QVector<PortalScreen::Monitor> monitors = portal.monitors();
    QCOMPARE(monitors.size(), kMonitors.size());
    for (int i = 0; i < monitors.size(); ++i) {
        const PortalScreen::Monitor &m = monitors.at(i);
        QCOMPARE(m.geometry, kMonitors.at(i));
        QCOMPARE(m.firstFrame.size(), kMonitors.at(i).size());
        const int width = m.firstFrame.width();
        // The middle of each of the seven bars.
        for (int bar = 0; bar < 7; ++bar) {
            const int x = (2 * bar + 1) * width / 14;
            const QColor seen = m.firstFrame.pixelColor(x, kBarRow);
            const QColor want = portaltest::monitorPictureAt(i, x, width);
            QVERIFY2(
                portaltest::near(seen, want, kTolerance),
                qPrintable(QStringLiteral("monitor %1 x=%2: %3, want %4").arg(i).arg(x).arg(seen.name(), want.name())));
        }
    }
}

void TestSwayBed::controlsActOnEveryMonitor()
{
    PortalScreen portal;
    QString error;
    QVERIFY2(startPortal(portal, &error), qPrintable(error));
    QCOMPARE(portal.monitors().size(), kMonitors.size());

    // A paused source sends nothing; frames already under way may still
    // arrive while it settles.
    QVERIFY(portaltest::control(QStringLiteral("PauseSource")));
    QTest::qWait(kSettleMs);
    const QVector<uint64_t> paused = framesReceived(portal);
    QTest::qWait(kSettleMs);
    QCOMPARE(framesReceived(portal), paused);

    QVERIFY(portaltest::control(QStringLiteral("ResumeSource")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QVector<uint64_t> now = framesReceived(portal);
            for (int i = 0; i < now.size(); ++i) {
                if (now.at(i) <= paused.at(i))
                    return false;
            }
            return true;
        },
        kReadyWaitMs));

    QSignalSpy ended(&portal, &PortalScreen::ended);
    QVERIFY(portaltest::control(QStringLiteral("CloseSessions")));
    QVERIFY(ended.wait(kReadyWaitMs));
    for (const PortalScreen::Monitor &m : portal.monitors())
        QVERIFY(m.stream->hasEnded());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VidlarkTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_swaybed"));
    TestSwayBed test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_swaybed.moc"
