// vidlark-rec: records a screen area (and optionally sound) from the command
// line with the same engine as the program.

#include "AppIdentity.h"
#include "CaptureBackend.h"
#include "RecOptions.h"
#include "RecSession.h"
#include "RecordingPreset.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only writes the signal's number: everything else happens on the event
// loop.
void onSignal(int number)
{
    const char byte = char(number);
    const int saved = errno;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Derived from the same settings the recordings use, so the benchmark can
// give ffmpeg exactly the same instead of keeping a copy that drifts.
void printEncoderSettings() { std::fputs(qPrintable(RecordingPreset::encoderSettingsText()), stdout); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's settings, where its kept permission to share the screen
    // through the portal (the restore token) lives.
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::printf("%s\n", qPrintable(recUsage()));
        return 0;
    }
    if (args == QStringList {QStringLiteral("--print-encoder-settings")}) {
        printEncoderSettings();
        return 0;
    }
    RecOptions options;
    QString error;
    if (!parseRecOptions(args, &options, &error)) {
        std::fprintf(stderr, "vidlark-rec: %s\n%s\n", qPrintable(error), qPrintable(recUsage()));
        return 2;
    }

    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("vidlark-rec: pipe");
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);

    RecSession session(options, media::captureBackendFromEnvironment());
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &session, [&session] {
        char buf[16];
        ssize_t n = 0;
        while ((n = read(signalPipe[0], buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] == char(SIGUSR1))
                    session.togglePause();
                else
                    session.stopRequested();
            }
        }
    });
    QObject::connect(
        &session, &RecSession::finished, &app, [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    session.start();
    return app.exec();
}
