/*
 * Keeps the portal restore token under one key of the program's default settings file.
 */
#include "PortalTokenSetting.h"

#include <QSettings>

QString PortalTokenSetting::key() { return QStringLiteral("Capture/PortalRestoreToken"); }

QString PortalTokenSetting::load() const { return QSettings().value(key()).toString(); }

void PortalTokenSetting::save(const QString &token)
{
    QSettings settings;
    settings.setValue(key(), token);
    // sync writes the file at once, so a failure shows in status() here.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("%s: the permission to share the screen could not be kept; the desktop will ask again.",
                 qPrintable(settings.fileName()));
}
