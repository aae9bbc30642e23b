#pragma once

#include <QString>

// The platform named by "-platform NAME" or "-platform=NAME" on the command
// line, or an empty string.
QString platformFromArguments(int argc, char** argv);

// Whether Qt can open a display. Only the X11 and Wayland back ends need one
// (DISPLAY, WAYLAND_DISPLAY); with no platform named, Qt picks one of those.
// Other platforms (offscreen, vnc, ...) are left to Qt. The command line's
// platform wins over QT_QPA_PLATFORM, as in Qt.
bool hasDisplayFor(const QString& argumentPlatform, const QString& environmentPlatform, const QString& display,
                   const QString& waylandDisplay);
