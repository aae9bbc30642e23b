/*
 * Holds the fixed language table, built once on first call; the Brazilian entry uses code "br" but
 * link code "pt".
 */
#include "LanguageInfo.h"

const QList<LanguageInfo>& languageTable()
{
    static const QList<LanguageInfo> table = {
        {QStringLiteral("Português (BR)"), QStringLiteral("br"), QStringLiteral("br"), QStringLiteral("pt")},
        {QStringLiteral("Español (ES)"), QStringLiteral("es"), QStringLiteral("es"), QStringLiteral("es")},
        {QStringLiteral("English (US)"), QStringLiteral("us"), QStringLiteral("en"), QStringLiteral("en")},
    };
    return table;
}
