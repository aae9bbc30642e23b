#include "StartUp.h"

#include "DisplayCheck.h"
#include "MainWindow.h"
#include "ResourcePaths.h"
#include "SingleInstanceGuard.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cstdio>

int startVidlark(int& argc, char** argv)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));

    // Removed by every start, the refused one too, before the guard is
    // consulted; a file that will not go away must not keep Vidlark from
    // starting.
    QFile::remove(QStringLiteral("recorder.dat"));

    SingleInstanceGuard guard;
    switch (guard.acquire()) {
    case SingleInstanceGuard::Acquired:
        break;
    case SingleInstanceGuard::HeldByAnother:
        return 1;
    case SingleInstanceGuard::Failed:
        std::fprintf(stderr, "Vidlark cannot start: %s\n", qPrintable(guard.errorString()));
        return 1;
    }

    if (!hasDisplayFor(platformFromArguments(argc, argv), qEnvironmentVariable("QT_QPA_PLATFORM"),
                       qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"))) {
        std::fprintf(stderr, "Vidlark needs a graphical desktop, but neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
        return 2;
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(ResourcePaths::windowIcon()));

    int result = 0;
    {
        MainWindow mainWindow;
        QObject::connect(&mainWindow, &MainWindow::closed, &app, &QCoreApplication::quit);
        result = app.exec();
    }
    return result;
}
