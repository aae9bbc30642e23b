/*
 * Handles --set-upload-key and --forget-upload-key without a window, acting on the first such flag
 * found. It starts a console application, asks UploadKeyStore to store or forget the key for the
 * configured service, and runs the event loop until the store's changed signal reports the
 * outcome.
 */
#include "UploadKeyCommand.h"

#include "ServiceAddress.h"
#include "UploadKeyStore.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {
enum class KeyAction { None, Set, Forget };

KeyAction keyActionFrom(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--set-upload-key") == 0)
            return KeyAction::Set;
        if (std::strcmp(argv[i], "--forget-upload-key") == 0)
            return KeyAction::Forget;
    }
    return KeyAction::None;
}

QString keyFromStandardInput()
{
    std::string line;
    std::getline(std::cin, line);
    return QString::fromStdString(line).trimmed();
}
} // namespace

// Returns -1 when neither flag is given, so the caller goes on starting the program. Otherwise it
// returns 0 when the store reports no problem and 1 when it reports one.
int runUploadKeyCommand(int argc, char** argv)
{
    const KeyAction action = keyActionFrom(argc, argv);
    if (action == KeyAction::None)
        return -1;
    QCoreApplication app(argc, argv);
    const QString service = configuredServiceUrl(QSettings());
    UploadKeyStore store;
    int result = 1;
    QObject::connect(&store, &UploadKeyStore::changed, &app, [&](const QString& problem) {
        if (problem.isEmpty()) {
            std::printf(action == KeyAction::Set ? "Upload key stored for %s\n" : "Upload key removed for %s\n",
                        qPrintable(service));
            result = 0;
        } else {
            std::fprintf(stderr, "Vidlark: %s\n", qPrintable(problem));
        }
        app.quit();
    });
    if (action == KeyAction::Set) {
        // The prompt appears only when standard input is a terminal, so a piped key adds no text
        // to standard output.
        if (isatty(0))
            std::printf("Upload key for %s: ", qPrintable(service));
        std::fflush(stdout);
        store.write(service, keyFromStandardInput());
    } else {
        store.forget(service);
    }
    app.exec();
    return result;
}
