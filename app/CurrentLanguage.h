#pragma once

#include <QString>

// The code ("br", "es" or "en") of the translation installed last, empty until
// one is installed. Process-wide; GUI thread only.
extern QString currentLanguage;
