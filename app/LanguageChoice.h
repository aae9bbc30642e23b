#pragma once

#include <QString>
#include <QStringList>

// The language to start with when none is stored: the first two characters of
// the system locale's name ("es" of "es_MX", "pt" of "pt_BR") when that is one
// of the available codes (exact match), English otherwise.
QString startupLanguageCode(const QString& localeName, const QStringList& availableCodes);
