// The capture overlay of the real program, driven through the test desktop
// as a user would: the tray icon, the mouse and the keyboard through xdotool,
// what the screen shows read back from the X server, and the saved video
// checked with ffprobe.
#include "DesktopInput.h"
#include "DesktopSession.h"

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

using namespace DesktopSession;

namespace {

using DesktopInput::clickAt;
using DesktopInput::dragFromTo;
using DesktopInput::redDotIn;
using DesktopInput::screenImage;
using DesktopInput::xdo;

// A colour that survives the overlay's half dimming as a distinct colour.
const QColor paint(220, 130, 40);

QColor dimmed(const QColor& c)
{
    // Black at alpha 127 over the picture.
    auto half = [](int v) { return v * 128 / 255; };
    return QColor(half(c.red()), half(c.green()), half(c.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor screenAt(const QPoint& p) { return screenImage().pixelColor(p); }

QString describe(const QColor& c) { return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

QString overlayWindowId()
{
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (w.geometry.size() == desktop && w.geometry.topLeft() == QPoint(0, 0))
            return w.id;
    return {};
}

// The panels are 43 pixels high; the one whose top edge is at `top`.
QRect panelAt(int top)
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds())
        if (w.geometry.height() == 43 && w.geometry.top() == top)
            return w.geometry;
    return {};
}

QMap<QString, QString> probe(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe",
                  {"-v", "error", "-select_streams", "v:0", "-show_entries",
                   "stream=codec_name,width,height:format=duration", "-of", "default=noprint_wrappers=1", file});
    ffprobe.waitForFinished(20000);
    QMap<QString, QString> values;
    for (const QString& line : QString::fromLocal8Bit(ffprobe.readAllStandardOutput()).split('\n')) {
        const int eq = int(line.indexOf('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    return values;
}

} // namespace

class TestAppCapture : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void trayClickOpensTheFrozenDesktopAndEscapeCloses();
    void recordAnAreaAndSaveItAsAUserWould();

private:
    void startProgramAndOpenOverlay(Sandbox& sandbox);

    ProgramRunner programs;
    QString binary;
    // Known content on the desktop: a frameless block of one colour.
    std::unique_ptr<QWidget> block;
    QRect blockRect {200, 200, 800, 500};
};

void TestAppCapture::init()
{
    binary = qEnvironmentVariable("VIDLARK_BIN");
    QVERIFY2(QFileInfo(binary).isExecutable(), "VIDLARK_BIN must name the built program");
    QVERIFY2(trayIconsInPanel().isEmpty(), "a Vidlark tray icon is already docked");

    block = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    block->setAutoFillBackground(true);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, paint);
    block->setPalette(palette);
    block->setGeometry(blockRect);
    block->show();
    QVERIFY(QTest::qWaitForWindowExposed(block.get()));
    QVERIFY(waitFor([&] { return near(screenAt(blockRect.center()), paint); }, 5000));
}

void TestAppCapture::cleanup()
{
    programs.stopAll();
    block.reset();
    waitFor([] { return trayIconsInPanel().isEmpty(); }, 5000);
}

void TestAppCapture::startProgramAndOpenOverlay(Sandbox& sandbox)
{
    programs.start(binary, sandbox);
    QVERIFY(waitFor([] { return trayIconsInPanel().size() == 1; }));
    clickAt(trayIconsInPanel().first().center());
    QVERIFY2(waitFor([&] { return near(screenAt(blockRect.center()), dimmed(paint)); }),
             qPrintable("the overlay dims the desktop; the centre shows " + describe(screenAt(blockRect.center()))));
}

void TestAppCapture::trayClickOpensTheFrozenDesktopAndEscapeCloses()
{
    Sandbox sandbox;
    startProgramAndOpenOverlay(sandbox);
    QVERIFY2(!overlayWindowId().isEmpty(), "the overlay covers the whole desktop from its origin");

    // The overlay shows a picture taken when it opened, not the live screen.
    block->hide();
    QTest::qWait(500);
    QVERIFY(near(screenAt(blockRect.center()), dimmed(paint)));

    // An area of 200x120 at (300, 300): undimmed inside, dimmed outside,
    // with the start panel and its red record button just below it.
    dragFromTo({300, 300}, {500, 420});
    QTest::qWait(500);
    const QImage shown = screenImage();
    QVERIFY2(near(shown.pixelColor(400, 360), paint), qPrintable(describe(shown.pixelColor(400, 360))));
    QVERIFY(near(shown.pixelColor(250, 250), dimmed(paint)));
    QVERIFY(near(shown.pixelColor(560, 360), dimmed(paint)));
    QVERIFY2(!redDotIn(shown, QRect(200, 425, 300, 43)).isNull(), "the start panel is below the area");
    QVERIFY(redDotIn(shown, QRect(200, 250, 300, 45)).isNull());

    xdo({"key", "Escape"});
    QVERIFY2(waitFor([&] { return !near(screenAt(blockRect.center()), dimmed(paint)); }, 5000),
             "Escape closes the overlay");
    QVERIFY(overlayWindowId().isEmpty());
    QTest::qWait(300);
    QCOMPARE(trayIconsInPanel().size(), 1);

    // Opened again: a fresh picture of the desktop.
    block->show();
    QVERIFY(waitFor([&] { return near(screenAt(blockRect.center()), paint); }, 5000));
    clickAt(trayIconsInPanel().first().center());
    QVERIFY(waitFor([&] { return near(screenAt(blockRect.center()), dimmed(paint)); }));
    xdo({"key", "Escape"});
    QVERIFY(waitFor([&] { return overlayWindowId().isEmpty(); }, 5000));
}

void TestAppCapture::recordAnAreaAndSaveItAsAUserWould()
{
    Sandbox sandbox;
    startProgramAndOpenOverlay(sandbox);

    // 100x60 at (300, 300): the right edge is 399, the bottom row 359.
    dragFromTo({300, 300}, {400, 360});
    QTest::qWait(500);
    const QPoint recordButton = redDotIn(screenImage(), QRect(0, 364, 400, 43));
    QVERIFY2(!recordButton.isNull(), "the start panel shows its record button");
    clickAt(recordButton);

    // Recording: the overlay is gone, the record panel sits under the area.
    QVERIFY2(waitFor([&] { return overlayWindowId().isEmpty(); }, 5000), "the overlay hides while recording");
    QVERIFY(waitFor([] { return panelAt(364).isValid(); }, 5000));
    const QRect recordPanel = panelAt(364);
    QCOMPARE(recordPanel.right(), 398);
    // A click on the tray icon meanwhile must not pull the overlay over the
    // recording in progress.
    QTest::qWait(1000);
    clickAt(trayIconsInPanel().first().center());
    QTest::qWait(1000);
    QVERIFY2(overlayWindowId().isEmpty(), "the recording goes on undisturbed");
    QVERIFY(panelAt(364).isValid());
    QTest::qWait(1000);
    // The stop button is the panel's last item, its image at its right end.
    clickAt({recordPanel.right() - 16, recordPanel.center().y()});

    // Finished: the finished panel in the same place, the social panel 10
    // pixels below its bottom row.
    QVERIFY2(waitFor([&] { return panelAt(364).isValid() && panelAt(364 + 42 + 10).isValid(); }, 10000),
             "the finished and social panels appear");
    const QRect finishedPanel = settled([] { return panelAt(364); });
    QVERIFY2(finishedPanel.isValid(), "the finished panel settles once the file is complete");
    QVERIFY(finishedPanel != recordPanel);
    clickAt({finishedPanel.left() + 5 + 13, finishedPanel.center().y()});

    // The save dialog: the user types a name and confirms.
    const QString target = sandbox.root.path() + "/my-recording.mp4";
    QVERIFY2(waitFor([] {
                 return !runTool("xdotool", {"search", "--onlyvisible", "--name", "^Save$"}).trimmed().isEmpty();
             }),
             "the save dialog opens");
    const QString dialog = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Save$"}).split('\n').first();
    xdo({"windowactivate", "--sync", dialog});
    QTest::qWait(300);
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "20", target});
    xdo({"key", "Return"});

    QVERIFY2(waitFor([&] { return QFileInfo(target).size() > 0 && !panelAt(364).isValid(); }, 10000),
             "the video is saved and the panels close");
    const QMap<QString, QString> video = probe(target);
    QCOMPARE(video.value("codec_name"), QStringLiteral("h264"));
    QCOMPARE(video.value("width"), QStringLiteral("100"));
    QCOMPARE(video.value("height"), QStringLiteral("60"));
    const double seconds = video.value("duration").toDouble();
    QVERIFY2(seconds > 2.0 && seconds < 5.0, qPrintable(video.value("duration")));

    // The working copy is gone once saved; the program runs on.
    QDirIterator it(sandbox.root.path(), {"readyOrNot.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), "the temporary recording is removed after saving");
    QCOMPARE(trayIconsInPanel().size(), 1);
}

VIDLARK_TEST_MAIN(QApplication, TestAppCapture)
#include "tst_app_capture.moc"
