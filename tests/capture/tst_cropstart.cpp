// How a recording starts, with the real engine in the test desktop: the
// countdown's digits on the overlay and never in a recorded frame, Escape
// during the countdown, and the last area offered again when the overlay
// opens on the same screens.
#include "CaptureTestSupport.h"
#include "CountdownSetting.h"
#include "LastArea.h"
#include "PrivateFolder.h"

#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>

namespace {

QRect edges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

bool xdotool(const QStringList &args) { return QProcess::execute("xdotool", args) == 0; }

void setCountdown(int seconds)
{
    QSettings settings;
    settings.setValue(CountdownSetting::key, QString::number(seconds));
    settings.sync();
}

// The recording's pictures as RGB, one QImage a frame.
QList<QImage> framesOf(const QString &file, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ffmpeg.waitForFinished(30000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const int frameBytes = size.width() * size.height() * 3;
    QList<QImage> frames;
    for (int offset = 0; offset + frameBytes <= raw.size(); offset += frameBytes)
        frames << QImage(reinterpret_cast<const uchar *>(raw.constData() + offset), size.width(), size.height(),
                         size.width() * 3, QImage::Format_RGB888)
                      .copy();
    return frames;
}

// Pixels of `image` far from `colour`: a digit painted over a plain window.
int pixelsOff(const QImage &image, const QColor &colour, const QRect &where)
{
    int off = 0;
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) > 40 || qAbs(c.green() - colour.green()) > 40
                || qAbs(c.blue() - colour.blue()) > 40)
                ++off;
        }
    return off;
}

} // namespace

class TestCropStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countdownNeverRecorded();
    void escapeDuringCountdownRecordsNothing();
    void lastAreaOfferedAfterARecording();
    void drawingAnewReplacesTheOffer();
    void notOfferedOnOtherScreens();
    void notOfferedWhileTheScreenIsCut();

private:
    // Opens the overlay as the tray controller does, keeping what earlier
    // recordings left in the settings.
    void reopen();
    void select(QPoint from, QPoint to);
    QString recordAndClose(int ms);

    std::unique_ptr<TestOverlay> overlay;
    std::unique_ptr<QWidget> backdrop;
    const QColor green {0, 200, 0};
};

void TestCropStart::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test desktop (tests/desktop/with-desktop.sh)");
    QVERIFY2(QGuiApplication::platformName() == "xcb", qPrintable(QGuiApplication::platformName()));
}

void TestCropStart::init()
{
    setCountdown(0);
    LastArea::forget();
    // A plain window under the area: anything else in a recorded frame is
    // something the overlay left.
    backdrop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    backdrop->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, green);
    backdrop->setPalette(palette);
    backdrop->setGeometry(100, 100, 600, 500);
    backdrop->show();
    QVERIFY(QTest::qWaitForWindowExposed(backdrop.get()));
    QTest::qWait(200);
    overlay = std::make_unique<TestOverlay>();
    overlay->useRealScreenshot = true;
}

void TestCropStart::cleanup()
{
    overlay.reset();
    backdrop.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || w->inherits("QTipLabel"), qPrintable(w->objectName()));
}

void TestCropStart::reopen()
{
    overlay->clear();
    overlay->setGeometry(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualGeometry().size()));
    overlay->show();
    QVERIFY(QTest::qWaitForWindowExposed(overlay.get()));
    overlay->activateWindow();
    QTRY_VERIFY(overlay->isActiveWindow());
}

void TestCropStart::select(QPoint from, QPoint to)
{
    dragFromTo(overlay.get(), from, to);
    QCOMPARE(overlay->cropState(), CropSelected);
}

QString TestCropStart::recordAndClose(int ms)
{
    overlay->record();
    [&] { QCOMPARE(overlay->cropState(), CropRecording); }();
    QTest::qWait(ms);
    overlay->stopRecord();
    [&] { QVERIFY(waitForFinishedRecording()); }();
    const QString file = overlay->recordingFilePath();
    overlay->closeRecordFinishedPanel();
    return file;
}

void TestCropStart::countdownNeverRecorded()
{
    setCountdown(3);
    reopen();
    select(QPoint(200, 200), QPoint(400, 360)); // 200x160
    const QRect area = edges(200, 200, 399, 359);
    overlay->record();
    // Counting on the overlay, nothing recording yet.
    QCOMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->countdownSecondsLeft(), 3);
    QVERIFY(overlay->isVisible());
    QVERIFY(!overlay->findChild<QWidget *>("StartRecordPanel")->isVisible());
    // The digit shows in the middle of the area.
    const QImage shown = overlay->grab().toImage();
    const QRect middle(area.center() - QPoint(40, 40), QSize(80, 80));
    QVERIFY2(pixelsOff(shown, green, middle) > 500, "no digit in the middle of the area");
    QTRY_COMPARE_WITH_TIMEOUT(overlay->countdownSecondsLeft(), 2, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(overlay->cropState(), CropRecording, 5000);
    QVERIFY(!overlay->isVisible());
    QTest::qWait(1500);
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    const QString file = overlay->recordingFilePath();
    overlay->closeRecordFinishedPanel();

    const QList<QImage> frames = framesOf(file, area.size());
    QVERIFY2(frames.size() >= 5, qPrintable(QString::number(frames.size())));
    for (int i = 0; i < frames.size(); ++i) {
        // The pointer may be drawn into the video; it covers few pixels.
        const int off = pixelsOff(frames[i], green, frames[i].rect());
        QVERIFY2(off < 300,
                 qPrintable(QString("frame %1: %2 pixels are not the window under the area").arg(i).arg(off)));
    }
}

void TestCropStart::escapeDuringCountdownRecordsNothing()
{
    const QString recording = PrivateFolder::recordingFolder() + "/readyOrNot.mp4";
    QFile::remove(recording);
    setCountdown(3);
    reopen();
    select(QPoint(200, 200), QPoint(300, 260));
    overlay->record();
    QCOMPARE(overlay->countdownSecondsLeft(), 3);
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_COMPARE(overlay->countdownSecondsLeft(), 0);
    // Back to the area with its start panel, the overlay still open.
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->selectionRect().normalized(), edges(200, 200, 299, 259));
    QVERIFY(overlay->findChild<QWidget *>("StartRecordPanel")->isVisible());
    // Past where the countdown would have ended: nothing started.
    QTest::qWait(3500);
    QCOMPARE(overlay->cropState(), CropSelected);
    QVERIFY(overlay->recordingFilePath().isEmpty());
    QVERIFY(!QFileInfo::exists(recording));
    // A second Escape closes the overlay, as always.
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_COMPARE(closed.count(), 1);
}

void TestCropStart::lastAreaOfferedAfterARecording()
{
    reopen();
    // Nothing recorded yet: nothing offered.
    QCOMPARE(overlay->cropState(), CropIdle);
    select(QPoint(200, 200), QPoint(300, 260));
    recordAndClose(500);

    reopen();
    QCOMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->selectionRect().normalized(), edges(200, 200, 299, 259));
    QVERIFY(overlay->findChild<QWidget *>("StartRecordPanel")->isVisible());
    QVERIFY(!overlay->findChild<QWidget *>("HintLabel")->isVisible());
    // Enter records it.
    QVERIFY(xdotool({"key", "Return"}));
    QTRY_COMPARE(overlay->cropState(), CropRecording);
    QCOMPARE(overlay->recordWidth(), 100);
    QCOMPARE(overlay->recordHeight(), 60);
    QTest::qWait(500);
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    overlay->closeRecordFinishedPanel();
}

void TestCropStart::drawingAnewReplacesTheOffer()
{
    reopen();
    select(QPoint(200, 200), QPoint(300, 260));
    recordAndClose(500);
    reopen();
    QCOMPARE(overlay->cropState(), CropSelected);
    // A press outside the offered area draws a new one.
    select(QPoint(500, 400), QPoint(640, 480));
    QCOMPARE(overlay->selectionRect().normalized(), edges(500, 400, 639, 479));
    recordAndClose(500);
    reopen();
    QCOMPARE(overlay->selectionRect().normalized(), edges(500, 400, 639, 479));
    overlay->close();
}

void TestCropStart::notOfferedOnOtherScreens()
{
    reopen();
    select(QPoint(200, 200), QPoint(300, 260));
    recordAndClose(500);
    QCOMPARE(LastArea::read().screens, LastArea::currentScreens());
    // The same area, stored as drawn on a screen of another size.
    LastArea::store({LastArea::read().area, {QRect(0, 0, 1280, 1024)}});
    reopen();
    QCOMPARE(overlay->cropState(), CropIdle);
    QVERIFY(!overlay->findChild<QWidget *>("StartRecordPanel")->isVisible());
    overlay->close();
}

void TestCropStart::notOfferedWhileTheScreenIsCut()
{
    reopen();
    select(QPoint(200, 200), QPoint(300, 260));
    recordAndClose(500);
    // The X server cuts its one screen into two monitors, as a second
    // output would (sizes in millimetres at 96 dots per inch); Qt follows.
    const auto uncut = [] {
        QProcess::execute("xrandr", {"--delmonitor", "vidlark-left"});
        QProcess::execute("xrandr", {"--delmonitor", "vidlark-right"});
    };
    auto restore = qScopeGuard(uncut);
    QCOMPARE(QProcess::execute("xrandr", {"--setmonitor", "vidlark-left", "960/254x1080/286+0+0", "screen"}), 0);
    QCOMPARE(QProcess::execute("xrandr", {"--setmonitor", "vidlark-right", "960/254x1080/286+960+0", "none"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 10000);
    reopen();
    QCOMPARE(overlay->cropState(), CropIdle);
    overlay->close();

    // One screen again, as when the area was recorded: offered again.
    restore.dismiss();
    uncut();
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 1, 10000);
    QTRY_COMPARE(LastArea::currentScreens(), QList<QRect>({QRect(0, 0, 1920, 1080)}));
    reopen();
    QCOMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->selectionRect().normalized(), edges(200, 200, 299, 259));
    overlay->close();
}

CAPTURE_TEST_MAIN(TestCropStart)
#include "tst_cropstart.moc"
