/*
 * Builds Qt resource paths for the embedded icon, translations and flag images by filling a name
 * into a fixed pattern.
 */
#include "ResourcePaths.h"

namespace ResourcePaths {

QString windowIcon() { return QStringLiteral(":/Resources/windowIcon.png"); }

QString translation(const QString& code) { return QStringLiteral(":/Resources/locales/%1.qm").arg(code); }

QString flag(const QString& name) { return QStringLiteral(":/Resources/Flags/%1.png").arg(name); }

} // namespace ResourcePaths
