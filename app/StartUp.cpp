#include "StartUp.h"

#include "DisplayCheck.h"
#include "MainWindow.h"
#include "ResourcePaths.h"
#include "SingleInstanceGuard.h"
#include "ToggleChannel.h"
#include "UploadKeyCommand.h"
#include "CaptureBackend.h"
#include "PortalShortcut.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Exit codes of the steps before the event loop; -1 goes on.
constexpr int kContinue = -1;

// `vidlark --toggle-pause` pauses or resumes the running instance's
// recording. With no instance there is nothing to pause, and starting one
// would not change that: it says so and ends.
int handOverPause()
{
    QString error;
    if (ToggleChannel::send(ToggleChannel::TogglePause, &error))
        return 0;
    std::fprintf(stderr, "Vidlark is not running, so there is no recording to pause or resume (%s).\n",
                 qPrintable(error));
    return 1;
}

// `vidlark --toggle` hands the toggle to the running instance. Run from a
// desktop shortcut with no instance running, nobody would read an error: it
// starts Vidlark instead, with the overlay open.
int handOverToggle(int argc, char** argv, bool* openOverlayAtStart)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--toggle-pause") == 0)
            return handOverPause();
        if (qstrcmp(argv[i], "--toggle") != 0)
            continue;
        QString error;
        if (ToggleChannel::send(&error))
            return 0;
        *openOverlayAtStart = true;
        break;
    }
    return kContinue;
}

int takeGuard(SingleInstanceGuard& guard)
{
    switch (guard.acquire()) {
    case SingleInstanceGuard::Acquired:
        return kContinue;
    case SingleInstanceGuard::HeldByAnother: {
        // Started again from the launcher: the running one shows its window
        // where there is no tray to reach it by. Silent either way, as an
        // older instance may not listen.
        QString ignored;
        ToggleChannel::send(ToggleChannel::Show, &ignored);
        return 1;
    }
    case SingleInstanceGuard::Failed:
        break;
    }
    std::fprintf(stderr, "Vidlark cannot start: %s\n", qPrintable(guard.errorString()));
    return 1;
}

void listenForToggles(ToggleChannel& toggles, MainWindow& mainWindow)
{
    QString toggleError;
    if (!toggles.listen(&toggleError)) {
        std::fprintf(stderr, "Vidlark: `vidlark --toggle` will not reach this instance: %s\n", qPrintable(toggleError));
        return;
    }
    QObject::connect(&toggles, &ToggleChannel::toggleRequested, &mainWindow, &MainWindow::toggleRecording);
    QObject::connect(&toggles, &ToggleChannel::showRequested, &mainWindow, &MainWindow::showWayIn);
    QObject::connect(&toggles, &ToggleChannel::pauseToggleRequested, &mainWindow, &MainWindow::togglePause);
}

// Where no program may grab a key (Wayland): the desktop's own global
// shortcuts, where it offers them; `vidlark --toggle` otherwise.
std::unique_ptr<PortalShortcut> desktopShortcut(MainWindow& mainWindow)
{
    if (media::captureBackendFromEnvironment() != media::CaptureBackend::Portal)
        return nullptr;
    auto portalKey =
        std::make_unique<PortalShortcut>(QStringLiteral("toggle-recording"), QObject::tr("Start or stop a recording"));
    QObject::connect(portalKey.get(), &PortalShortcut::activated, &mainWindow, &MainWindow::toggleRecording);
    QObject::connect(portalKey.get(), &PortalShortcut::unavailable, [](const QString& reason) {
        std::fprintf(stderr,
                     "Vidlark: no global shortcut (%s); bind a key to `vidlark --toggle` in the "
                     "desktop's shortcut settings.\n",
                     qPrintable(reason));
    });
    portalKey->start();
    return portalKey;
}

int runApplication(int& argc, char** argv, bool openOverlayAtStart)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopFileNameText));
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(ResourcePaths::windowIcon()));

    MainWindow mainWindow;
    QObject::connect(&mainWindow, &MainWindow::closed, &app, &QCoreApplication::quit);
    // GNOME, for one, has no tray unless an extension adds it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        mainWindow.offerWindowWithoutTray();
    ToggleChannel toggles;
    listenForToggles(toggles, mainWindow);
    const std::unique_ptr<PortalShortcut> portalKey = desktopShortcut(mainWindow);
    if (openOverlayAtStart)
        QTimer::singleShot(0, &mainWindow, &MainWindow::toggleRecording);
    return app.exec();
}

} // namespace

int startVidlark(int& argc, char** argv)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));

    // Removed by every start, the refused one too, before the guard is
    // consulted; a file that will not go away must not keep Vidlark from
    // starting.
    QFile::remove(QStringLiteral("recorder.dat"));

    // Key commands answer and exit; they need neither a display nor the
    // guard, so they work beside a running instance.
    const int keyCommandResult = runUploadKeyCommand(argc, argv);
    if (keyCommandResult >= 0)
        return keyCommandResult;

    bool openOverlayAtStart = false;
    const int toggled = handOverToggle(argc, argv, &openOverlayAtStart);
    if (toggled != kContinue)
        return toggled;

    SingleInstanceGuard guard;
    const int guarded = takeGuard(guard);
    if (guarded != kContinue)
        return guarded;

    if (!hasDisplayFor(platformFromArguments(argc, argv), qEnvironmentVariable("QT_QPA_PLATFORM"),
                       qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr, "Vidlark needs a graphical desktop, but neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
        return 2;
    }
    return runApplication(argc, argv, openOverlayAtStart);
}
