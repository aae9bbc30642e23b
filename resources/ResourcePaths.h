#pragma once

#include <QString>

// Where the embedded artwork and translations live inside the resource tree.
namespace ResourcePaths {

// ":/Resources/windowIcon.png", the application and tray icon.
QString windowIcon();

// The compiled translation of a language code ("en", "es", "br").
QString translation(const QString& code);

// The flag image of a flag base name ("us", "es", "br").
QString flag(const QString& name);

} // namespace ResourcePaths
