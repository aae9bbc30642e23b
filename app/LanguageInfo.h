#pragma once

#include <QList>
#include <QString>

// One interface language.
struct LanguageInfo {
    QString displayName; // menu text, shown untranslated
    QString flag; // base name of ":/Resources/Flags/%1.png"
    QString code; // action data, base name of the .qm, stored under "Language"
    QString linkCode; // language code carried by share links
};

// The interface languages in menu order.
const QList<LanguageInfo>& languageTable();
