// Recording with the real engine in the test desktop, and the actions on the
// finished file: save, upload, share, close. Files are checked with ffprobe.
#include "CaptureTestSupport.h"
#include "GuiStallProbe.h"
#include "MediaTestSupport.h"
#include "NoiseWindow.h"
#include "PrivateFolder.h"
#include "PushButtonWithTooltip.h"
#include "Recorder.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>

#include <cmath>
#include <sys/stat.h>

namespace {
// Result of running ffprobe on one file. ok is set only when ffprobe exits with code 0 within the
// time limit, and error then holds nothing; on failure error holds ffprobe's standard error. The
// video fields come from the last video stream listed. audioCodecs gets one name per audio stream,
// so an empty list means the file has no audio track.
struct Probe {
    bool ok = false;
    QString error;
    double duration = 0;
    int width = 0;
    int height = 0;
    QString videoCodec;
    QStringList audioCodecs;
};

// Asks ffprobe for each stream's type, codec name, width and height, plus the container's
// duration, as one JSON document. Tests here call this local helper, not mediatest::probe,
// whenever they want codecs and sizes.
Probe probe(const QString &file)
{
    Probe result;
    QProcess ffprobe;
    ffprobe.start("ffprobe",
                  {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration", "-of",
                   "json", file});
    // Returns early if ffprobe cannot start, runs past 20 s, or exits nonzero; waitForFinished is
    // false in the first two cases. ok stays false.
    if (!ffprobe.waitForFinished(20000) || ffprobe.exitCode() != 0) {
        result.error = QString::fromLocal8Bit(ffprobe.readAllStandardError());
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue &value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        // Each stream is matched by codec_type. Streams of other types, such as data tracks, are
        // ignored.
        if (stream.value("codec_type").toString() == "video") {
            result.videoCodec = stream.value("codec_name").toString();
            result.width = stream.value("width").toInt();
            result.height = stream.value("height").toInt();
        } else if (stream.value("codec_type").toString() == "audio") {
            result.audioCodecs << stream.value("codec_name").toString();
        }
    }
    // Set even when no video stream was found. Callers check the codec and size themselves, which
    // are then empty or zero.
    result.ok = true;
    return result;
}

// Ten seconds of a 440 Hz tone, 44.1 kHz stereo, as a WAV file.
bool writeTone(const QString &path)
{
    // Ten seconds at 44100 Hz gives 441000 frames. Each frame holds two 16-bit samples, so the
    // data is 441000 × 2 × 2 = 1764000 bytes, reserved up front.
    const int rate = 44100;
    const int channels = 2;
    const int frames = rate * 10;
    QByteArray pcm;
    pcm.reserve(frames * channels * 2);
    for (int i = 0; i < frames; ++i) {
        // The amplitude of 12000 keeps the peak well under the 16-bit limit of 32767. Sample i is
        // taken at phase 2π·440·i/44100.
        const qint16 sample = qint16(12000 * std::sin(2 * M_PI * 440 * i / rate));
        // The same sample goes to both channels, interleaved left then right, each written
        // little-endian as WAV requires.
        for (int c = 0; c < channels; ++c) {
            char le[2];
            qToLittleEndian(sample, le);
            pcm.append(le, 2);
        }
    }
    QByteArray header;
    // Appends a 32-bit field to the header in little-endian order. u16 below does the same for
    // 16-bit fields.
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    // Builds the 44-byte canonical PCM WAV header, field by field, in the order the format fixes.
    header.append("RIFF");
    // The RIFF chunk size is the file size minus 8: 4 for "WAVE", 24 for the fmt chunk, 8 for the
    // data chunk's header, plus the data. That is 36 + 1764000.
    u32(36 + pcm.size());
    header.append("WAVEfmt ");
    // The fmt chunk's body is 16 bytes. Format code 1 follows, meaning uncompressed PCM.
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    // Byte rate: 44100 × 2 channels × 2 bytes = 176400. Block align on the next line is 4 bytes
    // per frame.
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    header.append("data");
    // Size of the data chunk: the 1764000 sample bytes.
    u32(pcm.size());
    QFile file(path);
    // True only when the file opens and every byte is written, so a short write also counts as
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(header + pcm) == header.size() + pcm.size();
}

// An unopenable file reads as an empty array. Comparisons of recordings then fail on content
// rather than crashing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QRect's right and bottom are inclusive. So edges(200, 200, 299, 259) is the 100x60 area that
// init selects, written by its edge pixels.
QRect edges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

// Empty when `file` is a whole, finished recording of `size` lasting as
// long as the engine recorded (`seconds`; any length when negative):
// indexed in front, every frame the index lists decodes.
QString incompleteness(const QString &file, QSize size, double seconds)
{
    // A file that mediatest::unfinishedReason rejects is reported with that reason before ffprobe
    // is run.
    const QString unfinished = mediatest::unfinishedReason(file);
    if (!unfinished.isEmpty())
        return unfinished;
    QString error;
    // The stream must carry nb_frames and nb_read_frames, which are compared below. With no video
    // stream, the text probe left in error is returned.
    const QJsonObject probed = mediatest::probe(file, &error, true);
    const QJsonObject video = mediatest::videoStream(probed);
    if (video.isEmpty())
        return error;
    // ffprobe writes these counts as strings. A missing count reads as 0, and a listed count of 0
    // is taken as incomplete.
    const int listed = video.value("nb_frames").toString().toInt();
    const int decoded = video.value("nb_read_frames").toString().toInt();
    // The file's length, to its last picture. (The picture track's own
    // length counts decoding times, which stop short when the encoder fell
    // far behind and the last pictures before the stop were skipped.)
    const double duration = probed.value("format").toObject().value("duration").toString().toDouble();
    // Example: size 1920x1080 and seconds 3.15. A duration of 3.4 passes and 3.7 fails. With
    // seconds -1 any duration passes, but the frame counts and size must still match.
    const QSize shown(video.value("width").toInt(), video.value("height").toInt());
    if (listed == 0 || decoded != listed || shown != size || (seconds >= 0 && std::abs(duration - seconds) > 0.5))
        return QStringLiteral("%1 frames listed, %2 decoded, %3x%4, %5 s of %6 s recorded")
            .arg(listed)
            .arg(decoded)
            .arg(shown.width())
            .arg(shown.height())
            .arg(duration)
            .arg(seconds);
    return QString();
}
} // namespace

// Each test starts from init's overlay with the area (200,200)-(299,259) already selected. cleanup
// destroys the overlay and then fails the test if any top-level window of ours is still visible.
class TestCropRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void realPointerAndKeys();
    void recordsTheArea_data();
    void recordsTheArea();
    void areaDraggedToTheEdgeRecords_data();
    void areaDraggedToTheEdgeRecords();
    void soundOnlyWhenAsked();
    void recordingShowsNoOverlay();
    void stopRightAfterStart();
    void clock();
    void pauseButton();
    void socialPanelAboveNearBottom();
    void encoderErrorClosesEverything();
    void folderRemovedDuringRecording();
    void audioErrorClosesEverything();
    void keptRecordingStaysOffered();
    void save_data();
    void save();
    void saveBeforeAnyRecording();
    void upload();
    void share_data();
    void share();
    void unreadableRecording_data();
    void unreadableRecording();
    void closeKeepsTheRecording();
    void stopShowsThePanelWhileTheFileIsFinished_data();
    void stopShowsThePanelWhileTheFileIsFinished();

private:
    void openAndSelect(QPoint from, QPoint to);
    QByteArray recordBriefly(int ms = 800);
    void verifyFinishedShown(bool shown);

    // Created afresh by init for every test and destroyed by cleanup. Held by pointer so the quit
    // case can delete it in the middle of a test.
    std::unique_ptr<TestOverlay> overlay;
    // One temporary folder for the whole test case. It holds the WAV tone, files saved by the
    // tests and the path of a socket that does not exist.
    QTemporaryDir scratch;
};

// Skips without an X display. It then requires the xcb platform and a working ffprobe, which the
// recording checks rely on.
void TestCropRecording::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test desktop (tests/desktop/with-desktop.sh)");
    QVERIFY2(QGuiApplication::platformName() == "xcb", qPrintable(QGuiApplication::platformName()));
    // ffprobe -version must start and exit 0 within 10 s.
    QProcess which;
    which.start("ffprobe", {"-version"});
    QVERIFY2(which.waitForFinished(10000) && which.exitCode() == 0, "ffprobe is needed");
}

void TestCropRecording::init()
{
    overlay = std::make_unique<TestOverlay>();
    // The frozen picture under the overlay is then a real grab of the desktop.
    // recordingShowsNoOverlay samples it.
    overlay->useRealScreenshot = true;
    openAndSelect(QPoint(200, 200), QPoint(300, 260)); // (200,200)-(299,259), 100x60
}

void TestCropRecording::cleanup()
{
    // Destroying the overlay should hide every panel and frame it opened. QTipLabel is Qt's
    // tooltip window, which may still be fading out, so it is allowed.
    overlay.reset();
    // Nothing of ours may stay on screen for the next test.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || w->inherits("QTipLabel"), qPrintable(w->objectName()));
}

void TestCropRecording::openAndSelect(QPoint from, QPoint to)
{
    // Needs overlay to exist. It ends with the state verified as CropSelected, which record() and
    // the panel tests take as their starting point.
    openOverlay(*overlay);
    QVERIFY(QTest::qWaitForWindowExposed(overlay.get()));
    dragFromTo(overlay.get(), from, to);
    QCOMPARE(overlay->cropState(), CropSelected);
}

// QCOMPARE and QVERIFY end in a bare return, which cannot compile in a function returning
// QByteArray. Each check therefore sits in a lambda that is called at once. A failing check only
// leaves its lambda: the failure is still logged, and the file is still read and returned.
QByteArray TestCropRecording::recordBriefly(int ms)
{
    overlay->record();
    [&] { QCOMPARE(overlay->cropState(), CropRecording); }();
    QTest::qWait(ms);
    overlay->stopRecord();
    [&] { QCOMPARE(overlay->cropState(), CropFinished); }();
    [&] { QVERIFY(waitForFinishedRecording()); }();
    return readAll(overlay->recordingFilePath());
}

void TestCropRecording::verifyFinishedShown(bool shown)
{
    // The finished panel and the social panel are checked together. Each is expected to be shown
    // or hidden with the other.
    QCOMPARE(panelWindow("RecordFinishedPanel")->isVisible(), shown);
    QCOMPARE(panelWindow("SocialButtonPanel")->isVisible(), shown);
}

void TestCropRecording::realPointerAndKeys()
{
    // Through the X server and the window manager, not synthetic events:
    // positions must come out in desktop coordinates.
    overlay->clearAndShowLabel();
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    // QProcess::execute returns the exit code, -2 when the program cannot start and -1 on a crash.
    // Only 0 passes.
    const auto xdotool = [](const QStringList &args) { return QProcess::execute("xdotool", args) == 0; };
    // The press is at (400,300) and the release at (500,360), with pauses so each step arrives as
    // its own X event. The release point is one past the corner, which gives the inclusive edges
    // checked below.
    QVERIFY(xdotool({"mousemove", "400", "300",       "sleep", "0.1", "mousedown", "1",
                     "sleep",     "0.1", "mousemove", "450",   "330", "sleep",     "0.1",
                     "mousemove", "500", "360",       "sleep", "0.1", "mouseup",   "1"}));
    // Events come through the X server asynchronously, so the state is polled rather than read
    // once.
    QTRY_COMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->selectionRect().normalized(), edges(400, 300, 499, 359));
    QVERIFY(overlay->findChild<QWidget *>("StartRecordPanel")->isVisible());
    QVERIFY(xdotool({"key", "Escape"}));
    // The real Escape key closes the overlay and emits closed exactly once.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!overlay->isVisible());
}

void TestCropRecording::recordsTheArea_data()
{
    QTest::addColumn<bool>("withSound");
    QTest::newRow("sound box unchecked") << false;
    QTest::newRow("sound box checked") << true;
}

void TestCropRecording::recordsTheArea()
{
    QFETCH(bool, withSound);
    // Set before the record button is clicked, so the choice is read when recording starts.
    overlay->findChild<QCheckBox *>("SoundCheckBox")->setChecked(withSound);

    QProcess player;
    if (withSound) {
        const QString tone = scratch.filePath("tone.wav");
        QVERIFY(writeTone(tone));
        // Plays the ten-second tone on the vsink device, so that sound is playing while the area
        // is recorded with the box checked.
        player.start("paplay", {"-d", "vsink", tone});
        QVERIFY(player.waitForStarted());
    }

    // The record button of the start panel: a real click.
    auto *recordButton = overlay->findChild<PushButtonWithTooltip *>("RecordButton");
    // A real click on the start panel's button, not a direct call to record().
    QTest::mouseClick(recordButton, Qt::LeftButton);
    QCOMPARE(overlay->cropState(), CropRecording);
    // The overlay hides as recording starts; only the frame and the record panel stay on screen.
    QVERIFY(!overlay->isVisible());
    QCOMPARE(overlay->recordWidth(), 100);
    QCOMPARE(overlay->recordHeight(), 60);

    const QString file = overlay->recordingFilePath();
    // Every recording goes to this one fixed name inside the private recording folder. Later tests
    // count on that path being reused.
    QCOMPARE(QFileInfo(file).fileName(), QString("readyOrNot.mp4"));
    QCOMPARE(QFileInfo(file).absolutePath(), PrivateFolder::recordingFolder());
    // lstat does not follow a symbolic link, so a link to some other directory cannot pass for the
    // folder. Only the permission bits are compared: 0700 is owner-only.
    struct stat folder;
    QCOMPARE(::lstat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));

    // The frame sits one pixel outside the area on every side.
    RecordRect *frame = nullptr;
    // Keeps the last RecordRect found among the top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = dynamic_cast<RecordRect *>(w))
            frame = r;
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    // Columns 198 to 300 and rows 198 to 260 inclusive, enclosing the area's 200..299 by 200..259.
    QCOMPARE(frame->geometry(), QRect(198, 198, 103, 63));
    QWidget *recordPanel = panelWindow("RecordPanel");
    QVERIFY(recordPanel->isVisible());
    QCOMPARE(findAnywhere<QLabel>("TimeLabel")->text(), QString("00:00:00"));
    // The panel's place must equal what CropGeometry::panelPos gives for the same area, panel size
    // and 1920x1080 screen.
    QCOMPARE(recordPanel->pos(),
             CropGeometry::panelPos(edges(200, 200, 299, 259), recordPanel->size(), QRect(0, 0, 1920, 1080)));

    // Three seconds of recording. The duration check below accepts 2.5 to 4.0 s, leaving room for
    // the engine's start and stop.
    QTest::qWait(3000);
    auto *stop = findAnywhere<PushButtonWithTooltip>("StopRecordButton");
    QTest::mouseClick(stop, Qt::LeftButton);
    // The player is stopped only after the recording has stopped, so sound plays throughout.
    player.kill();
    player.waitForFinished();

    QCOMPARE(overlay->cropState(), CropFinished);
    // After the stop the record panel goes, while the frame stays around the area beside the
    // finished and social panels.
    QVERIFY(!recordPanel->isVisible());
    QVERIFY(frame->isVisible());
    verifyFinishedShown(true);
    QWidget *finished = panelWindow("RecordFinishedPanel");
    QCOMPARE(finished->pos(),
             CropGeometry::panelPos(edges(200, 200, 299, 259), finished->size(), QRect(0, 0, 1920, 1080)));

    // The file is probed only once waitForFinishedRecording reports it complete.
    QVERIFY(waitForFinishedRecording());
    const Probe p = probe(file);
    QVERIFY2(p.ok, qPrintable(p.error));
    QCOMPARE(p.videoCodec, QString("h264"));
    QCOMPARE(p.width, 100);
    QCOMPARE(p.height, 60);
    QVERIFY2(p.duration > 2.5 && p.duration < 4.0, qPrintable(QString::number(p.duration)));
    // Exactly one AAC track with the box checked; none without it.
    if (withSound)
        QCOMPARE(p.audioCodecs, QStringList {"aac"});
    else
        QVERIFY2(p.audioCodecs.isEmpty(), qPrintable(p.audioCodecs.join(',')));

    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::areaDraggedToTheEdgeRecords_data()
{
    QTest::addColumn<QPoint>("grab"); // a point on the handle's outer part
    QTest::addColumn<QPoint>("to"); // far past the screen's edge
    // Sizes traced from the area (200,200)-(299,259). Right: columns 200..1918 are 1719 wide and
    // 1718 is expected. Bottom: rows 200..1078 are 879 and 878 is expected. Left and top: 0..299
    // is 300 and 0..259 is 260. So each odd side is expected one pixel shorter.
    QTest::addColumn<QSize>("recorded");
    // The area is (200,200)-(299,259). A handle dragged past the right or
    // bottom edge stops at column 1918 (row 1078), which leaves an odd side.
    const QPoint farRight(5000, 229), farDown(249, 5000), farLeft(-500, 229), farUp(249, -500);
    // (301,229) lies two columns right of the last column, 299, level with the area's middle row.
    QTest::newRow("right") << QPoint(301, 229) << farRight << QSize(1718, 60);
    // Row 261 is two below the bottom row, 259.
    QTest::newRow("bottom") << QPoint(249, 261) << farDown << QSize(100, 878);
    QTest::newRow("bottom-right") << QPoint(301, 261) << QPoint(5000, 5000) << QSize(1718, 878);
    QTest::newRow("top-right") << QPoint(301, 198) << QPoint(5000, -500) << QSize(1718, 260);
    QTest::newRow("bottom-left") << QPoint(198, 261) << QPoint(-500, 5000) << QSize(300, 878);
    QTest::newRow("left") << QPoint(198, 229) << farLeft << QSize(300, 60);
    QTest::newRow("top") << QPoint(249, 198) << farUp << QSize(100, 260);
    // The top-left corner goes to (0,0), so the area becomes 0..299 by 0..259, which is 300x260.
    QTest::newRow("top-left") << QPoint(198, 198) << QPoint(-500, -500) << QSize(300, 260);
}

void TestCropRecording::areaDraggedToTheEdgeRecords()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, to);
    QFETCH(QSize, recorded);
    // A press on a handle enters CropResizing. The release happens at the same far point as the
    // last drag.
    leftPress(overlay.get(), grab);
    QCOMPARE(overlay->cropState(), CropResizing);
    leftDrag(overlay.get(), to);
    leftRelease(overlay.get(), to);
    QCOMPARE(overlay->cropState(), CropSelected);
    // The size label is matched as ">WxH<" inside its markup, so 100x60 cannot match 1100x60.
    const QString label = overlay->findChild<QLabel *>("SizeLabel")->text();
    const QString size = QString(">%1x%2<").arg(recorded.width()).arg(recorded.height());
    QVERIFY2(label.contains(size), qPrintable(label));

    MessageBoxCatcher boxes;
    recordBriefly(600);
    // The recording of the enlarged area must start and stop without a message box.
    QCOMPARE(boxes.seen, 0);
    // The engine's recorded size matches the label's, and the file's size must match both.
    QCOMPARE(QSize(overlay->recordWidth(), overlay->recordHeight()), recorded);
    const Probe p = probe(overlay->recordingFilePath());
    QVERIFY2(p.ok, qPrintable(p.error));
    QCOMPARE(QSize(p.width, p.height), recorded);
    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::soundOnlyWhenAsked()
{
    // The audio grabber stays attached after a recording with sound; the
    // next recording without sound must still have no audio track.
    overlay->recordWithSound();
    QTest::qWait(1000);
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    Probe p = probe(overlay->recordingFilePath());
    QVERIFY2(p.ok, qPrintable(p.error));
    QCOMPARE(p.audioCodecs, QStringList {"aac"});
    overlay->closeRecordFinishedPanel();

    // Closing the finished panel ended the session, so the overlay is opened and the area selected
    // again.
    openAndSelect(QPoint(200, 200), QPoint(300, 260));
    overlay->recordWithoutSound();
    QTest::qWait(1000);
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    p = probe(overlay->recordingFilePath());
    QVERIFY2(p.ok, qPrintable(p.error));
    QCOMPARE(p.videoCodec, QString("h264"));
    // The second file still has video, but no audio track.
    QVERIFY2(p.audioCodecs.isEmpty(), qPrintable(p.audioCodecs.join(',')));
    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::recordingShowsNoOverlay()
{
    // A solid window under the area: every recorded frame must show just it,
    // not the overlay's frame, handles or dimming, nor the dashed frame.
    overlay->close();
    // A green (0,200,0) window over 100..499 by 100..399 contains the whole area and the sample
    // point at (150,150).
    QWidget backdrop(nullptr, Qt::FramelessWindowHint);
    backdrop.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 200, 0));
    backdrop.setPalette(palette);
    backdrop.setGeometry(100, 100, 400, 300);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    // A short extra wait after exposure, before the overlay grabs the screen.
    QTest::qWait(300);

    // Reopened after the close above, so the frozen picture includes the backdrop.
    openAndSelect(QPoint(200, 200), QPoint(300, 260));
    // The frozen desktop under the overlay is the real one: the window shows
    // undimmed inside the area and dimmed around it.
    overlay->findChild<QWidget *>("StartRecordPanel")->hide();
    const QImage frozen = overlay->grab().toImage();
    QCOMPARE(frozen.size(), QSize(1920, 1080));
    // (250,230) lies inside the area; (150,150) lies on the backdrop outside it.
    const QColor inside = frozen.pixelColor(250, 230);
    const QColor around = frozen.pixelColor(150, 150);
    QVERIFY2(inside.red() < 10 && qAbs(inside.green() - 200) < 10 && inside.blue() < 10, qPrintable(inside.name()));
    // Outside the area the green of 200 shows at about 100: the dimming halves it.
    QVERIFY2(around.red() < 10 && qAbs(around.green() - 100) < 10 && around.blue() < 10, qPrintable(around.name()));
    recordBriefly(1500);
    const QString file = overlay->recordingFilePath();
    overlay->closeRecordFinishedPanel();

    QProcess ffmpeg;
    // Decodes every frame of the file to raw RGB, three bytes per pixel, on standard output.
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    QVERIFY(ffmpeg.waitForFinished(30000));
    const QByteArray frames = ffmpeg.readAllStandardOutput();
    // 100 × 60 × 3 = 18000 bytes per frame.
    const int frameBytes = 100 * 60 * 3;
    // At least ten whole frames are expected from 1.5 s of recording.
    QVERIFY2(frames.size() >= frameBytes * 10, qPrintable(QString::number(frames.size())));
    int frameIndex = 0;
    // The loop condition skips any trailing partial frame.
    for (int offset = 0; offset + frameBytes <= frames.size(); offset += frameBytes, ++frameIndex) {
        int off = 0;
        for (int i = 0; i < 100 * 60; ++i) {
            const auto r = quint8(frames[offset + 3 * i]);
            const auto g = quint8(frames[offset + 3 * i + 1]);
            const auto b = quint8(frames[offset + 3 * i + 2]);
            // The pointer may be drawn into the video; it covers few pixels.
            if (qAbs(r - 0) > 40 || qAbs(g - 200) > 40 || qAbs(b - 0) > 40)
                ++off;
        }
        // Fewer than 300 off pixels out of 6000 (5%) per frame, which leaves room for the pointer.
        QVERIFY2(off < 300,
                 qPrintable(QString("frame %1: %2 pixels are not the window under the area").arg(frameIndex).arg(off)));
    }
}

void TestCropRecording::stopRightAfterStart()
{
    // An older recording at the same path must not pass for this one.
    recordBriefly(1500);
    // The 1.5 s recording's bytes are kept to compare against the next file at the same path.
    const QByteArray older = readAll(overlay->recordingFilePath());
    overlay->closeRecordFinishedPanel();
    openAndSelect(QPoint(200, 200), QPoint(300, 260));
    // Stop directly after record, with no event loop in between.
    overlay->record();
    overlay->stopRecord();
    QCOMPARE(overlay->cropState(), CropFinished);
    QVERIFY(waitForFinishedRecording());
    const QByteArray newer = readAll(overlay->recordingFilePath());
    // A file that is merely left over from the longer recording would be equal to it and at least
    // as large.
    QVERIFY(newer != older);
    QVERIFY(newer.size() < older.size());
    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::clock()
{
    // The first recording checks the real timer.
    overlay->record();
    auto *time = findAnywhere<QLabel>("TimeLabel");
    QCOMPARE(time->text(), QString("00:00:00"));
    // The real one-second timer drives it.
    QTRY_COMPARE_WITH_TIMEOUT(time->text(), QString("00:00:01"), 2500);
    // Count on from a known value: 61 ticks from zero.
    overlay->stopRecord();
    // Each recording ends with the panel closed and a new selection, since record() starts from
    // CropSelected.
    overlay->closeRecordFinishedPanel();
    openAndSelect(QPoint(200, 200), QPoint(300, 260));
    overlay->record();
    // timerTimeout is called synchronously, with no event loop running, so the real timer cannot
    // add ticks. 61 ticks are 1 minute 1 second.
    for (int i = 0; i < 61; ++i)
        overlay->timerTimeout();
    QCOMPARE(time->text(), QString("00:01:01"));
    overlay->stopRecord();
    overlay->closeRecordFinishedPanel();

    // A new recording starts from zero again.
    openAndSelect(QPoint(200, 200), QPoint(300, 260));
    overlay->record();
    // The clock is back at zero on a new recording, and one tick then shows 00:00:01.
    QCOMPARE(time->text(), QString("00:00:00"));
    overlay->timerTimeout();
    QCOMPARE(time->text(), QString("00:00:01"));
    overlay->stopRecord();
    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::pauseButton()
{
    // The record panel's pause button holds the clock and turns into the
    // record dot, which resumes; the next recording starts unpaused.
    overlay->record();
    auto *time = findAnywhere<QLabel>("TimeLabel");
    auto *pause = findAnywhere<PushButtonWithTooltip>("PauseRecordButton");
    QVERIFY(pause->isVisible());
    // tooltipText tells the two roles of the button apart.
    QCOMPARE(pause->tooltipText, QString("Pause"));
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->tooltipText, QString("Resume"));
    // In the paused state the button shows the record image through its style sheet.
    QVERIFY(pause->styleSheet().contains("record.png"));
    // 1.5 s paused is longer than one tick, yet the clock must still read zero.
    QTest::qWait(1500);
    QCOMPARE(time->text(), QString("00:00:00"));
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->tooltipText, QString("Pause"));
    QTRY_COMPARE_WITH_TIMEOUT(time->text(), QString("00:00:01"), 2500);
    // Paused again before the stop: stopping from the paused state must still reach CropFinished
    // and a finished file.
    QTest::mouseClick(pause, Qt::LeftButton);
    overlay->stopRecord();
    QCOMPARE(overlay->cropState(), CropFinished);
    QVERIFY(waitForFinishedRecording());
    overlay->closeRecordFinishedPanel();

    openAndSelect(QPoint(200, 200), QPoint(300, 260));
    overlay->record();
    // A new recording must show the pause role again, with pause.png in the style sheet.
    QCOMPARE(pause->tooltipText, QString("Pause"));
    QVERIFY(pause->styleSheet().contains("pause.png"));
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::socialPanelAboveNearBottom()
{
    // init's selection is cleared so a new area can be dragged.
    overlay->clear();
    // The area is (600,900)-(799,1059), whose bottom row lies 20 rows above the screen's last row,
    // 1079.
    dragFromTo(overlay.get(), QPoint(600, 900), QPoint(800, 1060));
    const QRect area = overlay->selectionRect().normalized();
    recordBriefly(300);
    QWidget *finished = panelWindow("RecordFinishedPanel");
    QWidget *social = panelWindow("SocialButtonPanel");
    // Near the bottom the finished panel goes inside the area and the social
    // panel above it. Both windows are mapped at the stop and moved again
    // when the file is complete; openbox may still be answering the map with
    // where it put them for a moment, so their places are awaited.
    QTRY_COMPARE(finished->geometry().bottom(), area.bottom() - 6);
    // QRect::bottom is top + height - 1, so the social panel's bottom is 11 rows above the
    // finished panel's top. The check is retried until the window manager has applied the move.
    QTRY_COMPARE(social->geometry().bottom(), finished->geometry().top() - 11);
    // The social panel must end up centred within a pixel on the share button's global centre.
    auto *share = findAnywhere<QWidget>("ShareButton");
    // The panel narrows when its "Finishing..." goes; the window system
    // may still be confirming where it was before.
    QTRY_VERIFY(qAbs(social->geometry().center().x() - (share->mapToGlobal(QPoint(0, 0)).x() + share->width() / 2))
                <= 1);
    overlay->closeRecordFinishedPanel();

    // With room below, it goes under the finished panel.
    openAndSelect(QPoint(200, 200), QPoint(300, 260));
    recordBriefly(300);
    // With the default area there is room below, so the social panel's top must be 10 rows under
    // the finished panel's bottom.
    QTRY_COMPARE(social->geometry().top(), finished->geometry().bottom() + 10);
    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::encoderErrorClosesEverything()
{
    // A folder where the file should go: the engine cannot create it.
    const QString folder = PrivateFolder::recordingFolder();
    QString error;
    // Makes the recording folder exist before a directory is put at the file's path.
    QVERIFY2(PrivateFolder::ensure(folder, &error), qPrintable(error));
    const QString file = folder + "/readyOrNot.mp4";
    QFile::remove(file);
    // A directory named readyOrNot.mp4 takes the file's place.
    QVERIFY(QDir().mkdir(file));

    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    MessageBoxCatcher boxes;
    overlay->record();
    // Up to 10 s for the error to reach the user as a message box.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, 1, 10000);
    // Removed at once, so later tests can write the file again.
    QDir(file).removeRecursively();

    QCOMPARE(boxes.title, QString("Encoder error"));
    QVERIFY2(boxes.text.contains("readyOrNot.mp4"), qPrintable(boxes.text));
    QCOMPARE(closed.count(), 1);
    // The error takes the overlay back to CropIdle and closes it, hiding the record panel, the
    // finished panels and every frame.
    QCOMPARE(overlay->cropState(), CropIdle);
    QVERIFY(!overlay->isVisible());
    verifyFinishedShown(false);
    QVERIFY(!panelWindow("RecordPanel")->isVisible());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!dynamic_cast<RecordRect *>(w) || !w->isVisible());
}

void TestCropRecording::folderRemovedDuringRecording()
{
    // The engine finishes the file beside it at the stop: with the folder
    // gone that fails, and the failure reaches the user.
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    MessageBoxCatcher boxes;
    overlay->record();
    // 800 ms of recording, then the whole folder is removed; a further 500 ms passes before the
    // stop.
    QTest::qWait(800);
    QVERIFY(QDir(PrivateFolder::recordingFolder()).removeRecursively());
    QTest::qWait(500);
    overlay->stopRecord();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, 1, 10000);
    QCOMPARE(boxes.title, QString("Encoder error"));
    // The box carries the system's error text for the missing folder.
    QVERIFY2(boxes.text.contains("No such file or directory"), qPrintable(boxes.text));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(overlay->cropState(), CropIdle);
    verifyFinishedShown(false);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!dynamic_cast<RecordRect *>(w) || !w->isVisible());
}

void TestCropRecording::audioErrorClosesEverything()
{
    // The current value is kept so it can be put back; an unset variable reads as empty.
    const QByteArray server = qgetenv("PULSE_SERVER");
    // Points the PulseAudio client at a socket path in scratch that does not exist, so audio
    // capture fails when recording with sound.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(scratch.filePath("no-such-socket")));
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    MessageBoxCatcher boxes;
    overlay->recordWithSound();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, 1, 10000);
    // Put back before the checks below, so a failed check does not leave it pointing at the
    // missing socket.
    qputenv("PULSE_SERVER", server);

    QCOMPARE(boxes.title, QString("Audio capture error"));
    QVERIFY(!boxes.text.isEmpty());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(overlay->cropState(), CropIdle);
    verifyFinishedShown(false);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!dynamic_cast<RecordRect *>(w) || !w->isVisible());
}

void TestCropRecording::keptRecordingStaysOffered()
{
    // At the stop the folder refuses new files, so the recording cannot be
    // rewritten as an ordinary MP4 beside itself; its crash-safe form plays.
    const QString folder = PrivateFolder::recordingFolder();
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    MessageBoxCatcher boxes;
    overlay->record();
    QTest::qWait(1200);
    // chattr +i makes the folder immutable, so nothing new can be created in it. The test needs
    // the right to set that flag.
    QCOMPARE(QProcess::execute("chattr", {"+i", folder}), 0);
    // The scope guard clears the flag on every way out of the test, including a failed check.
    const auto unlock = qScopeGuard([&] { QProcess::execute("chattr", {"-i", folder}); });
    overlay->stopRecord();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, 1, 10000);
    // Cleared at once after the box, so the checks and the save below work on a writable folder.
    QProcess::execute("chattr", {"-i", folder});

    QCOMPARE(boxes.title, QString("Encoder error"));
    QVERIFY2(boxes.text.contains("kept"), qPrintable(boxes.text));
    // Unlike the other engine errors, this one leaves the session open in CropFinished with the
    // panels shown.
    QCOMPARE(closed.count(), 0);
    QCOMPARE(overlay->cropState(), CropFinished);
    verifyFinishedShown(true);
    const Probe p = probe(overlay->recordingFilePath());
    QVERIFY2(p.ok, qPrintable(p.error));
    // More than 0.5 s of the 1.2 s recorded must be playable.
    QVERIFY2(p.duration > 0.5, qPrintable(QString::number(p.duration)));

    // Saving still works on it.
    const QByteArray recording = readAll(overlay->recordingFilePath());
    const QString saved = scratch.filePath("kept.mp4");
    overlay->saveAnswer = saved;
    overlay->save();
    // save() copies the kept file byte for byte and then ends the session, emitting closed once.
    QCOMPARE(readAll(saved), recording);
    QCOMPARE(closed.count(), 1);
}

void TestCropRecording::save_data()
{
    QTest::addColumn<QString>("answer"); // what the dialog returns
    QTest::addColumn<QByteArray>("existing"); // content already there, if any
    QTest::addColumn<bool>("saved");
    // NEW is replaced with a fresh temporary folder for each row.
    QTest::newRow("new name") << "NEW/video.mp4" << QByteArray() << true;
    QTest::newRow("cancelled") << "" << QByteArray() << false;
    QTest::newRow("replace confirmed") << "NEW/old.mp4" << QByteArray("an older file") << true;
    // The subfolder missing does not exist in the fresh folder, so writing there fails.
    QTest::newRow("folder does not exist") << "NEW/missing/video.mp4" << QByteArray() << false;
    // No file can be created in /proc, whatever the user.
    QTest::newRow("not writable even for root") << "/proc/vidlark-video.mp4" << QByteArray() << false;
}

void TestCropRecording::save()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, existing);
    QFETCH(bool, saved);
    QTemporaryDir target;
    answer.replace("NEW", target.path());
    // Writes the older content first, for the row where the save must replace a file.
    if (!existing.isEmpty()) {
        QFile old(answer);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(existing);
    }

    // The default 800 ms recording; more than 1000 bytes are required so empty or stub files fail.
    const QByteArray recording = recordBriefly();
    QVERIFY(recording.size() > 1000);
    const QString temp = overlay->recordingFilePath();
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    MessageBoxCatcher boxes;
    overlay->saveAnswer = answer;
    QTest::mouseClick(findAnywhere<QWidget>("SaveButton"), Qt::LeftButton);

    // TestOverlay records how its save dialog was called: once, with caption Save.
    QCOMPARE(overlay->saveAsked, 1);
    QCOMPARE(overlay->saveCaption, QString("Save"));
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The suggested name lies in the Movies folder and matches record- followed by three
    // dot-separated two-digit groups, then two, two and four digits in brackets, then .mp4.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(movies)
                                + R"(/record-\d\d\.\d\d\.\d\d\[\d\d\.\d\d\.\d{4}\]\.mp4$)")
                 .match(overlay->saveDefault)
                 .hasMatch(),
             qPrintable(overlay->saveDefault));
    // The dialog starts in a folder that exists, or it would open in the
    // working directory.
    QVERIFY(QFileInfo(movies).isDir());
    // A short wait for any message box that is queued.
    QTest::qWait(100);

    if (saved) {
        QCOMPARE(boxes.seen, 0);
        QCOMPARE(readAll(answer), recording);
        // On success the recording leaves its usual path, so the next recording starts from none.
        QVERIFY(!QFileInfo::exists(temp));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(overlay->cropState(), CropIdle);
        verifyFinishedShown(false);
        // No half-written sibling stays behind.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        return;
    }
    // Cancelled or failed: the recording and the way on stay.
    QCOMPARE(readAll(temp), recording);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(overlay->cropState(), CropFinished);
    verifyFinishedShown(true);
    if (answer.isEmpty()) {
        // Cancelling gives no box; a failing path gives one box titled Error that quotes the path.
        QCOMPARE(boxes.seen, 0);
    } else {
        QCOMPARE(boxes.seen, 1);
        QCOMPARE(boxes.title, QString("Error"));
        QCOMPARE(boxes.text, QString("Can not save file: \"%1\"").arg(answer));
        // A failed save leaves no file at the path.
        QVERIFY(!QFileInfo::exists(answer));
    }
    // The user can still save elsewhere.
    const QString elsewhere = target.filePath("second-try.mp4");
    overlay->saveAnswer = elsewhere;
    // A second save to a writable path then succeeds and ends the session.
    overlay->save();
    QCOMPARE(readAll(elsewhere), recording);
    QCOMPARE(closed.count(), 1);
}

void TestCropRecording::saveBeforeAnyRecording()
{
    // Ctrl+S with an area but no recording yet: nothing to save.
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    MessageBoxCatcher boxes;
    const QString name = scratch.filePath("nothing.mp4");
    overlay->saveAnswer = name;
    // Ctrl+S is sent to the overlay itself, while no recording has been made yet.
    QTest::keyClick(overlay.get(), Qt::Key_S, Qt::ControlModifier);
    // The box may come after the key event returns, so its count is polled.
    QTRY_COMPARE(boxes.seen, 1);
    QCOMPARE(boxes.text, QString("Can not save file: \"%1\"").arg(name));
    QVERIFY(!QFileInfo::exists(name));
    QCOMPARE(closed.count(), 0);
    // Nothing closed the overlay, so it is closed here for cleanup.
    overlay->close();
}

void TestCropRecording::upload()
{
    const QByteArray recording = recordBriefly();
    QVERIFY(recording.size() > 1000);
    QStringList order;
    QString sent;
    // Runs inside the emission, so the size is checked while the signal is being delivered.
    connect(overlay.get(), &CropCtrl::uploadRecording, this, [&](const QString &path) {
        order << "upload";
        sent = path;
        // The receiver reads the recorded size while the signal runs.
        QCOMPARE(overlay->recordWidth(), 100);
        QCOMPARE(overlay->recordHeight(), 60);
    });
    // The order list records that closed follows the upload signal.
    connect(overlay.get(), &CropCtrl::closed, this, [&] { order << "closed"; });
    QTest::mouseClick(findAnywhere<QWidget>("UploadButton"), Qt::LeftButton);
    // The upload signal comes first and closed after it, both before the click returns.
    QCOMPARE(order, QStringList({"upload", "closed"}));
    // Moved aside, whole, beside the recording's usual name, which the next
    // recording may take at once.
    QCOMPARE(readAll(sent), recording);
    // The file sent is in the recording's folder, under another name.
    QCOMPARE(QFileInfo(sent).dir(), QFileInfo(overlay->recordingFilePath()).dir());
    // The usual path is left free.
    QVERIFY(!QFileInfo::exists(overlay->recordingFilePath()));
    QCOMPARE(overlay->cropState(), CropIdle);
    verifyFinishedShown(false);
}

void TestCropRecording::share_data()
{
    QTest::addColumn<QString>("button");
    // The index that uploadRecordingAndShare carries for each button: 0, 1 or 2.
    QTest::addColumn<int>("target");
    QTest::newRow("facebook") << "FacebookButton" << 0;
    QTest::newRow("twitter") << "TwitterButton" << 1;
    QTest::newRow("google") << "GoogleButton" << 2;
}

void TestCropRecording::share()
{
    QFETCH(QString, button);
    QFETCH(int, target);
    const QByteArray recording = recordBriefly();
    QStringList order;
    // The spy holds the signal's arguments: the file's path first, then the target index.
    QSignalSpy shared(overlay.get(), &CropCtrl::uploadRecordingAndShare);
    connect(overlay.get(), &CropCtrl::uploadRecordingAndShare, this, [&] { order << "share"; });
    connect(overlay.get(), &CropCtrl::closed, this, [&] { order << "closed"; });
    QSignalSpy uploaded(overlay.get(), &CropCtrl::uploadRecording);
    QTest::mouseClick(findAnywhere<QWidget>(button), Qt::LeftButton);
    QCOMPARE(order, QStringList({"share", "closed"}));
    QCOMPARE(shared.count(), 1);
    QCOMPARE(readAll(shared.at(0).at(0).toString()), recording);
    QCOMPARE(shared.at(0).at(1).toInt(), target);
    // Sharing emits only the share signal, never the plain upload.
    QCOMPARE(uploaded.count(), 0);
    verifyFinishedShown(false);
}

void TestCropRecording::unreadableRecording_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("asFolder");
    QTest::newRow("upload, file gone") << "UploadButton"
                                       << "Upload error" << false;
    QTest::newRow("upload, a folder in its place") << "UploadButton"
                                                   << "Upload error" << true;
    QTest::newRow("share, file gone") << "TwitterButton"
                                      << "Share error" << false;
}

void TestCropRecording::unreadableRecording()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(bool, asFolder);
    recordBriefly(300);
    const QString temp = overlay->recordingFilePath();
    // The recording is deleted after the stop; one row also puts a directory at its path.
    QVERIFY(QFile::remove(temp));
    if (asFolder)
        QVERIFY(QDir().mkdir(temp));
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    QSignalSpy uploaded(overlay.get(), &CropCtrl::uploadRecording);
    QSignalSpy shared(overlay.get(), &CropCtrl::uploadRecordingAndShare);
    MessageBoxCatcher boxes;
    QTest::mouseClick(findAnywhere<QWidget>(button), Qt::LeftButton);
    QTRY_COMPARE(boxes.seen, 1);
    QCOMPARE(boxes.title, title);
    // Both upload and share report the same text, under their own titles.
    QCOMPARE(boxes.text, QString("Can not open file"));
    QCOMPARE(closed.count(), 0);
    // No signal is emitted and the session stays open in CropFinished with its panels shown.
    QCOMPARE(uploaded.count() + shared.count(), 0);
    QCOMPARE(overlay->cropState(), CropFinished);
    verifyFinishedShown(true);
    // The directory is removed before closing, so the path is free for the next test.
    if (asFolder)
        QDir(temp).removeRecursively();
    overlay->closeRecordFinishedPanel();
}

void TestCropRecording::closeKeepsTheRecording()
{
    const QByteArray recording = recordBriefly(300);
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    // The finished panel's close button ends the session but leaves the file at its usual path.
    QTest::mouseClick(findAnywhere<QWidget>("CloseFinishPanelButton"), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(overlay->cropState(), CropIdle);
    verifyFinishedShown(false);
    QCOMPARE(readAll(overlay->recordingFilePath()), recording);
}

void TestCropRecording::stopShowsThePanelWhileTheFileIsFinished_data()
{
    QTest::addColumn<QString>("meanwhile"); // what the user does while the file is finished
    QTest::newRow("waits") << "wait";
    QTest::newRow("closes the overlay") << "close";
    QTest::newRow("quits the program") << "quit";
    QTest::newRow("records again") << "record";
}

void TestCropRecording::stopShowsThePanelWhileTheFileIsFinished()
{
    QFETCH(QString, meanwhile);
    // A window over the whole primary screen that keeps changing during the 3 s recording.
    mediatest::NoiseWindow noise;
    noise.setGeometry(QGuiApplication::primaryScreen()->geometry());
    noise.show();
    QVERIFY(QTest::qWaitForWindowExposed(&noise));
    noise.startChanging();
    overlay->close();
    // The overlay is reopened over the noise window and all of 1920x1080 is selected; the drag
    // ends one past the last pixel.
    openAndSelect(QPoint(0, 0), QPoint(1920, 1080));
    MessageBoxCatcher boxes;
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    // The overlay's Recorder child is found so its finished signal and statistics can be read.
    auto *recorder = overlay->findChild<Recorder *>();
    QSignalSpy finished(recorder, &Recorder::finished);
    overlay->record();
    // The recorded size and the path are read right after the start, for the completeness checks.
    const QSize size(overlay->recordWidth(), overlay->recordHeight());
    const QString file = overlay->recordingFilePath();
    QTest::qWait(3000);
    noise.stopChanging();

    // The stall probe runs from before the stop click. Its worst lateness is logged in the wait
    // and close cases.
    GuiStallProbe stalls;
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    QTest::mouseClick(findAnywhere<PushButtonWithTooltip>("StopRecordButton"), Qt::LeftButton);
    // The click is handled: the panel is up. The window system shows it in
    // its own time (measured below, not held against us on a busy machine).
    const qint64 panelMs = clock.elapsed();
    // The click must have put the panel up within 250 ms of its start.
    QVERIFY2(panelMs < 250, qPrintable(QString::number(panelMs)));
    // From the first grab to the stop: on a busy machine the engine starts
    // later than the click on record.
    const Recorder::Statistics recorded = recorder->statistics();
    // Example: started at 1200 ms and stopped at 4350 ms gives 3.15 s, the length the file must
    // match within 0.5 s.
    const double seconds = (recorded.stoppedAtMs - recorded.startedAtMs) / 1000.0;
    // Before the event loop ran again: the file cannot be complete yet.
    QWidget *panel = panelWindow("RecordFinishedPanel");
    QVERIFY(panel->isVisible());
    // While the file is finished, every action that needs the file is disabled; only closing stays
    // possible.
    for (const char *name : {"SaveButton", "UploadButton", "ShareButton", "TwitterButton"})
        QVERIFY2(!findAnywhere<QWidget>(name)->isEnabled(), name);
    QVERIFY(findAnywhere<QWidget>("CloseFinishPanelButton")->isEnabled());
    auto *label = findAnywhere<QLabel>("FinishingLabel");
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QString("Finishing..."));
    // Exposure is timed separately and only logged, not checked against a limit.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    const qint64 exposedMs = clock.elapsed();

    // Closing while the file is being finished ends the session at once.
    if (meanwhile == "close") {
        QTest::mouseClick(findAnywhere<QWidget>("CloseFinishPanelButton"), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(overlay->cropState(), CropIdle);
        verifyFinishedShown(false);
    } else if (meanwhile == "record") {
        // Opening the overlay grabs the screen: a stall of its own.
        stalls.stop();
        overlay->closeRecordFinishedPanel();
        openAndSelect(QPoint(200, 200), QPoint(300, 260));
        overlay->record();
        QTest::qWait(500);
        // Either outcome is accepted; the log records which one happened.
        qInfo(recorder->isRecording() ? "the second recording began at once"
                                      : "the second recording waits for the first file");
        QTest::qWait(1000);
        overlay->stopRecord();
    } else if (meanwhile == "quit") {
        // The program's way out deletes the overlay: that waits for the file.
        QElapsedTimer quitting;
        quitting.start();
        // The overlay is deleted here, so the checks read the file through the saved path.
        overlay.reset();
        qInfo("quitting while the file was finished took %lld ms", quitting.elapsed());
        // After deletion returns, the file must already be whole and match the first recording's
        // size and length.
        const QString missing = incompleteness(file, size, seconds);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(boxes.seen, 0);
        return;
    }
    // Up to a minute for the first file to be complete.
    QVERIFY(finished.wait(60000));
    const qint64 completeMs = clock.elapsed();
    QCOMPARE(boxes.seen, 0);
    // The second recording writes to the same readyOrNot.mp4 path. It is checked as a 100x60 file
    // of any length.
    if (meanwhile == "record") {
        // The second recording began once the first file was complete, so
        // it may be shorter than its clock; it is whole and its own.
        QVERIFY(waitForFinishedRecording());
        const QString missing = incompleteness(file, QSize(100, 60), -1);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        overlay->closeRecordFinishedPanel();
        return;
    }
    stalls.stop();
    qInfo("stop of %dx%d, %.1f MB: panel up after %lld ms, on screen after %lld ms, file complete after %lld ms, "
          "worst GUI-thread stall %lld ms",
          size.width(), size.height(), QFileInfo(file).size() / 1e6, panelMs, exposedMs, completeMs,
          stalls.worstLatenessMs());
    const QString missing = incompleteness(file, size, seconds);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // Once the file is complete, the disabled buttons are enabled again and the Finishing... label
    // is gone.
    if (meanwhile == "wait") {
        QVERIFY(findAnywhere<QWidget>("SaveButton")->isEnabled());
        QVERIFY(findAnywhere<QWidget>("TwitterButton")->isEnabled());
        QVERIFY(!label->isVisible());
    }
    // Only the wait case still has the finished panel open; the close case already ended the
    // session.
    if (meanwhile == "wait")
        overlay->closeRecordFinishedPanel();
}

CAPTURE_TEST_MAIN(TestCropRecording)
#include "tst_croprecording.moc"
