/*
 * Reports whether XDG_CURRENT_DESKTOP lists GNOME among its colon-separated names,
 * case-insensitively and ignoring surrounding spaces.
 */
#include "SharingIndicator.h"

#include <QStringList>

bool SharingIndicator::shownBy(const QString &currentDesktop)
{
    // Empty names, as from "::GNOME" or an unset variable, are dropped.
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        // Ubuntu's session is "ubuntu:GNOME", and the shell is GNOME's.
        if (name.trimmed().compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool SharingIndicator::shownByThisDesktop() { return shownBy(qEnvironmentVariable("XDG_CURRENT_DESKTOP")); }
