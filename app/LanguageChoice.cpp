/*
 * Picks the startup language by an exact match of the locale's two-letter prefix.
 */
#include "LanguageChoice.h"

QString startupLanguageCode(const QString& localeName, const QStringList& availableCodes)
{
    const QString prefix = localeName.left(2);
    if (availableCodes.contains(prefix))
        return prefix;
    return QStringLiteral("en");
}
