// vidlark-trim SOURCE DESTINATION START_S END_S: cuts a recording exactly as
// the trim window does, for scripts, tests and the benchmark.
// vidlark-trim --window FILE: the trim window on FILE, trimmed in place.
#include "AppIdentity.h"
#include "RecordingTrimmer.h"
#include "TrimWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: vidlark-trim SOURCE DESTINATION START_SECONDS END_SECONDS\n"
                 "       vidlark-trim --window FILE\n");
    return 2;
}

int runWindow(const QString &path)
{
    TrimWindow window;
    int status = 1;
    QObject::connect(&window, &TrimWindow::trimmed, [&status](const QString &trimmed) {
        std::printf("trimmed: %s\n", qPrintable(trimmed));
        status = 0;
    });
    QObject::connect(&window, &TrimWindow::failed,
                     [](const QString &message) { std::fprintf(stderr, "vidlark-trim: %s\n", qPrintable(message)); });
    window.open(path);
    window.show();
    QApplication::exec();
    return status;
}

int runCommand(const QStringList &args)
{
    bool startOk = false;
    bool endOk = false;
    const double start = args.value(2).toDouble(&startOk);
    const double end = args.value(3).toDouble(&endOk);
    if (args.size() != 4 || !startOk || !endOk)
        return usage();
    RecordingTrimmer trimmer;
    QElapsedTimer clock;
    clock.start();
    if (!trimmer.trim(args[0], args[1], std::llround(start * 1e6), std::llround(end * 1e6))) {
        std::fprintf(stderr, "vidlark-trim: %s\n", qPrintable(trimmer.errorString()));
        return 1;
    }
    std::printf("trimmed in: %lld ms\n", static_cast<long long>(clock.elapsed()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Only the window needs a display; the command line runs without one.
    const bool window = argc == 3 && std::strcmp(argv[1], "--window") == 0;
    std::unique_ptr<QCoreApplication> app(window ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    // The program's settings hold the picture quality the head is encoded at.
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
    // The encoders' statistics are not for the user; their errors are.
    av_log_set_level(AV_LOG_ERROR);
    const QStringList args = QCoreApplication::arguments().mid(1);
    return window ? runWindow(args.value(1)) : runCommand(args);
}
