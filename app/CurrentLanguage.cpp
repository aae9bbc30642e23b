/*
 * Defines the process-wide language code, empty until a translation installs.
 */
#include "CurrentLanguage.h"

QString currentLanguage;
