// vidlark-trim SOURCE DESTINATION START_S END_S: cuts a recording exactly as
// the trim window does, for scripts, tests and the benchmark.
#include "AppIdentity.h"
#include "RecordingTrimmer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's settings hold the picture quality the head is encoded at.
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
    // The encoders' statistics are not for the user; their errors are.
    av_log_set_level(AV_LOG_ERROR);
    const QStringList args = app.arguments().mid(1);
    bool startOk = false;
    bool endOk = false;
    const double start = args.value(2).toDouble(&startOk);
    const double end = args.value(3).toDouble(&endOk);
    if (args.size() != 4 || !startOk || !endOk) {
        std::fprintf(stderr, "usage: vidlark-trim SOURCE DESTINATION START_SECONDS END_SECONDS\n");
        return 2;
    }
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
