// The trim window on a real file: the handles land on frame times when
// dragged, the times read m:ss.mmm, Apply trims the file in place, and a
// failure is reported in words with the file left as it was.
#include "MediaFileFacts.h"
#include "RecordingTrimmer.h"
#include "TrimTimeline.h"
#include "TrimWindow.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using testsupport::durationOf;
using testsupport::hashOf;

namespace {

// At 20 frames a second each frame lasts 50,000 µs, so every frame start and end is a multiple of
// it.
constexpr int kFrameUs = 50000; // the test file's 20 frames a second
constexpr int kTrimWaitMs = 30000;

// A 4 s picture with sound, H.264 with B-frames and a key frame a second.
bool makeRecording(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=320x240:rate=20",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=48000",
                  "-t",
                  "4",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-x264-params",
                  "keyint=20:bframes=2",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-ac",
                  "2",
                  path});
    // True only if ffmpeg ends within 60 s with exit code 0; an ffmpeg that cannot be started also
    // gives false.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

QPushButton *button(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

bool showsText(QWidget *window, const QString &text)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestTrimWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void handlesSnapToFrames_data();
    void handlesSnapToFrames();
    void applyTrimsInPlace();
    void failureLeavesTheFile();
    void cancelledTrimLeavesNothing();
    void followsTheLanguage();

private:
    void drag(TrimTimeline *timeline, int64_t fromUs, int64_t toUs);

    // Holds the generated recording and its working copy, and removes both when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // Made once for the whole run and never changed, so each test starts from an identical copy.
    QString m_pristine;
    QString m_file;
    std::unique_ptr<TrimWindow> m_window;
};

void TestTrimWindow::initTestCase()
{
    m_pristine = m_dir.filePath("pristine.mp4");
    m_file = m_dir.filePath("recording.mp4");
    QVERIFY(makeRecording(m_pristine));
}

void TestTrimWindow::init()
{
    // QFile::copy does not overwrite an existing file, so the previous test's copy is removed
    // first.
    QFile::remove(m_file);
    QVERIFY(QFile::copy(m_pristine, m_file));
    m_window = std::make_unique<TrimWindow>();
    m_window->resize(640, 480);
    m_window->show();
    // The spy exists before open(), so a ready signal sent during the call is not missed.
    QSignalSpy ready(m_window.get(), &TrimWindow::ready);
    m_window->open(m_file);
    QVERIFY(ready.wait(10000));
}

void TestTrimWindow::drag(TrimTimeline *timeline, int64_t fromUs, int64_t toUs)
{
    const int y = timeline->height() / 2;
    // Pressing at the handle's own x picks that handle; xOf turns microseconds into timeline
    // pixels.
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(timeline->xOf(fromUs), y));
    QTest::mouseMove(timeline, QPoint(timeline->xOf(toUs), y));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(timeline->xOf(toUs), y));
}

void TestTrimWindow::handlesSnapToFrames_data()
{
    QTest::addColumn<bool>("startHandle");
    QTest::addColumn<qint64>("targetUs");
    // 1,237,000 µs lies between the frames at 1,200,000 and 1,250,000.
    QTest::newRow("start between two frames") << true << 1'237'000ll;
    QTest::newRow("start near the end of a frame") << true << 2'049'000ll;
    QTest::newRow("end between two frames") << false << 3'013'000ll;
    QTest::newRow("end near a frame's start") << false << 2'551'000ll;
}

void TestTrimWindow::handlesSnapToFrames()
{
    QFETCH(bool, startHandle);
    QFETCH(qint64, targetUs);
    TrimTimeline *timeline = m_window->timeline();
    // Freshly opened, the handles span the whole 4 s file.
    QCOMPARE(timeline->startUs(), 0);
    QCOMPARE(timeline->endUs(), 4'000'000);
    drag(timeline, startHandle ? timeline->startUs() : timeline->endUs(), targetUs);
    const int64_t landed = startHandle ? timeline->startUs() : timeline->endUs();
    // On the frame grid (starts and ends of frames alike), within half a
    // frame and a pixel of where the mouse let go.
    const double pixelUs = 4'000'000.0 / (timeline->xOf(4'000'000) - timeline->xOf(0));
    QCOMPARE(landed % kFrameUs, 0);
    QVERIFY2(std::abs(landed - targetUs) <= kFrameUs / 2 + pixelUs,
             qPrintable(QStringLiteral("%1 us for %2 us").arg(landed).arg(targetUs)));
}

void TestTrimWindow::applyTrimsInPlace()
{
    QSignalSpy trimmed(m_window.get(), &TrimWindow::trimmed);
    QSignalSpy failed(m_window.get(), &TrimWindow::failed);
    // Sets the range directly, without the mouse, so the times are exact.
    m_window->timeline()->setRange(1'000'000, 3'000'000);
    QVERIFY(showsText(m_window.get(), "Start 0:01.000, end 0:03.000, length 0:02.000"));
    QTest::mouseClick(button(m_window.get(), "Apply"), Qt::LeftButton);
    // Busy right after the click: the trim runs while the event loop keeps going, and the signal
    // is awaited after.
    QVERIFY(m_window->isBusy());
    // If no trimmed signal comes, the failure message, when there is one, explains the timeout.
    QVERIFY2(trimmed.wait(kTrimWaitMs), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
    QCOMPARE(trimmed.first().first().toString(), m_file);
    QVERIFY(!m_window->isVisible());
    // Cut from 1 s to 3 s, the file in place has to last 2 s, within a millisecond.
    QVERIFY2(std::abs(durationOf(m_file) - 2.0) < 0.001, qPrintable(QString::number(durationOf(m_file))));
}

void TestTrimWindow::failureLeavesTheFile()
{
    QSignalSpy failed(m_window.get(), &TrimWindow::failed);
    // The recording is replaced by something that is no video behind the
    // window's back.
    QFile garbage(m_file);
    QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // Hash taken after the damage: the failed trim has to leave these exact bytes.
    const QByteArray before = hashOf(m_file);
    m_window->timeline()->setRange(1'000'000, 3'000'000);
    QTest::mouseClick(button(m_window.get(), "Apply"), Qt::LeftButton);
    QVERIFY(failed.wait(kTrimWaitMs));
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith("Cannot trim the recording: Cannot read " + m_file), qPrintable(message));
    QVERIFY(showsText(m_window.get(), message));
    QVERIFY(m_window->isVisible());
    QCOMPARE(hashOf(m_file), before);
    // Only pristine.mp4 and recording.mp4 remain, hidden files counted too, so no partial output
    // was left behind.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestTrimWindow::cancelledTrimLeavesNothing()
{
    const QByteArray before = hashOf(m_file);
    const QString other = m_dir.filePath("other.mp4");
    RecordingTrimmer trimmer;
    // Cancelling before trim() makes both calls below fail, in place and to a new file alike.
    trimmer.cancel();
    for (const QString &destination : {m_file, other}) {
        QVERIFY(!trimmer.trim(m_file, destination, 1'000'000, 3'000'000));
        QCOMPARE(trimmer.errorString(), QStringLiteral("The trim was cancelled."));
    }
    QCOMPARE(hashOf(m_file), before);
    // other.mp4 was never created: the directory still holds just two files.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestTrimWindow::followsTheLanguage()
{
    QTranslator spanish;
    QVERIFY(spanish.load(":/Resources/locales/es.qm"));
    // QTRY_COMPARE keeps processing events while it waits, so the window can react to the language
    // change the translator causes.
    QCoreApplication::installTranslator(&spanish);
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("Recortar grabación"));
    QVERIFY(button(m_window.get(), "Aplicar") && button(m_window.get(), "Cancelar"));
    QVERIFY(showsText(m_window.get(), "Inicio 0:00.000, fin 0:04.000, duración 0:04.000"));
    QCoreApplication::removeTranslator(&spanish);
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("Trim recording"));
}

QTEST_MAIN(TestTrimWindow)
#include "tst_trimwindow.moc"
