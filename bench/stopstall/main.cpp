// How long the GUI thread is held up when a recording is stopped: records an
// area through the capture overlay (the program's own path: record, then
// the stop button's slot) while some content runs, then measures from the
// stop until the file is complete:
//   - how long stopRecord() itself took (the GUI thread was blocked for it),
//   - the GUI thread's worst stall meanwhile (GuiStallProbe),
//   - when the file was complete (the finished panel's save button on).
// Run inside the test desktop; the content is any program, for example
// bench/counter (built as bench/run.py builds it):
//     tests/desktop/with-desktop.sh build/bench/stopstall/overlay-stop-bench
//         --seconds 60 --content /tmp/counter --kind full
// (one command line).
#include "CaptureTestSupport.h"
#include "GuiStallProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>

#include <cstdio>

namespace {

struct Options {
    int seconds = 60;
    QSize area; // empty: the whole screen
    QStringList content;
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--seconds") && i + 1 < args.size()) {
            o.seconds = qMax(1, args.at(++i).toInt());
        } else if (args.at(i) == QLatin1String("--area") && i + 1 < args.size()) {
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            o.area = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args.at(i) == QLatin1String("--content")) {
            o.content = args.mid(i + 1);
            break;
        }
    }
    return o;
}

bool saveEnabled()
{
    QWidget *save = findAnywhere<QWidget>(QStringLiteral("SaveButton"));
    return save && save->isEnabled();
}

} // namespace

int main(int argc, char **argv)
{
    IsolatedUserDirs dirs;
    QApplication app(argc, argv);
    const Options options = parse(app.arguments());
    QProcess content;
    if (!options.content.isEmpty()) {
        content.start(options.content.first(), options.content.mid(1));
        if (!content.waitForStarted()) {
            std::fprintf(stderr, "overlay-stop-bench: cannot start %s\n", qPrintable(options.content.first()));
            return 1;
        }
        QTest::qWait(1000);
    }

    CropCtrl overlay;
    openOverlay(overlay);
    if (!QTest::qWaitForWindowExposed(&overlay))
        return 1;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QSize area = options.area.isEmpty() ? screen : options.area;
    dragFromTo(&overlay, QPoint(0, 0), QPoint(area.width(), area.height()));
    overlay.record();
    QTest::qWait(options.seconds * 1000);

    GuiStallProbe stalls;
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    overlay.stopRecord();
    const qint64 stopCallMs = clock.elapsed();
    if (!QTest::qWaitFor(saveEnabled, 120000)) {
        std::fprintf(stderr, "overlay-stop-bench: the file was not complete after two minutes\n");
        return 1;
    }
    const qint64 completeMs = clock.elapsed();
    // A stall right after the file is complete (reading it, repainting the
    // panel) belongs to the stop too.
    QTest::qWait(200);
    stalls.stop();
    content.terminate();
    content.waitForFinished();

    std::printf("area: %dx%d, %d s\nfile: %.1f MB\nstopRecord() took: %lld ms\n"
                "worst GUI-thread stall: %lld ms\nfile complete after: %lld ms\n",
                overlay.recordWidth(), overlay.recordHeight(), options.seconds,
                QFileInfo(overlay.recordingFilePath()).size() / 1e6, stopCallMs, stalls.worstLatenessMs(), completeMs);
    overlay.closeRecordFinishedPanel();
    return 0;
}
