// CPU of the capture overlay while the user drags an area around: opens the
// overlay on the real desktop, draws a 640x360 area with xdotool, then moves
// it in circles for a few seconds and prints this process's CPU seconds
// (user + system) for the moving part. Run inside the test desktop:
//     tests/desktop/with-desktop.sh build/bench/overlaydrag/overlay-drag-bench [seconds]
#include "CropCtrl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One xdotool run: press inside the area, move in circles, release. A move
// every 8 ms is about what a mouse reports while dragging.
QStringList circleDrag(QPoint centre, int seconds)
{
    QStringList args {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "mousedown", "1"};
    const int steps = seconds * 125;
    for (int i = 0; i < steps; ++i) {
        const double angle = i * 2 * M_PI / 250;
        args << "sleep"
             << "0.008"
             << "mousemove" << QString::number(centre.x() + int(300 * std::cos(angle)))
             << QString::number(centre.y() + int(200 * std::sin(angle)));
    }
    args << "mouseup"
         << "1";
    return args;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    CropCtrl overlay;
    overlay.clear();
    overlay.setGeometry(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualGeometry().size()));
    overlay.show();

    QTimer::singleShot(500, [&] {
        QProcess::execute("xdotool",
                          {"mousemove", "640", "360", "mousedown", "1", "sleep", "0.1", "mousemove", "960", "540",
                           "sleep", "0.1", "mousemove", "1280", "720", "sleep", "0.1", "mouseup", "1"});
        app.processEvents();
        QProcess drag;
        const double before = cpuSeconds();
        drag.start("xdotool", circleDrag(QPoint(960, 540), seconds));
        while (drag.state() != QProcess::NotRunning) {
            app.processEvents(QEventLoop::AllEvents, 5);
            drag.waitForFinished(1);
        }
        app.processEvents();
        const double used = cpuSeconds() - before;
        std::printf("overlay drag: %d s, %.2f CPU seconds, %.2f per second; area now %dx%d at (%d,%d)\n", seconds, used,
                    used / seconds, overlay.selectionRect().normalized().width(),
                    overlay.selectionRect().normalized().height(), overlay.selectionRect().normalized().x(),
                    overlay.selectionRect().normalized().y());
        app.quit();
    });
    return app.exec();
}
