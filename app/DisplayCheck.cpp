/*
 * Reads the Qt platform name from the command line and decides whether that platform, or the
 * environment's, can start without a display variable.
 */
#include "DisplayCheck.h"

#include <QStringList>

QString platformFromArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if ((arg == QLatin1String("-platform") || arg == QLatin1String("--platform")) && i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
        // Both the separate-value and "=" forms are accepted with one or two dashes; the first
        // match wins, and a final "-platform" with no value is skipped.
        for (const QLatin1String prefix : {QLatin1String("-platform="), QLatin1String("--platform=")}) {
            if (arg.startsWith(prefix))
                return arg.mid(prefix.size());
        }
    }
    return {};
}

bool hasDisplayFor(const QString& argumentPlatform, const QString& environmentPlatform, const QString& display,
                   const QString& waylandDisplay)
{
    const QString platform = argumentPlatform.isEmpty() ? environmentPlatform : argumentPlatform;
    // Qt tries a ";"-separated list in order; any entry that needs no display
    // can carry the start.
    const QStringList entries = platform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    bool needsDisplay = true;
    for (const QString& entry : entries) {
        // Only the part before ":" names the plugin, so "xcb:opts" still counts as xcb, and
        // "wayland-egl" matches by its prefix.
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland")))
            needsDisplay = false;
    }
    // An empty platform keeps needsDisplay true, so a display variable is then required;
    // "offscreen;xcb" needs none.
    return !needsDisplay || !display.isEmpty() || !waylandDisplay.isEmpty();
}
