#pragma once

#include <QString>

namespace media {

// Where the screen's pictures come from.
enum class CaptureBackend {
    X11, // xcb-shm grabs of the root window
    Portal, // the desktop portal's ScreenCast, frames through PipeWire
};

// Chooses the backend from the session's environment. Under a Wayland
// compositor an X11 grab of the root window sees only black, so a Wayland
// session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland") takes the
// portal. DISPLAY decides nothing: Xwayland sets it too.
// `override` (VIDLARK_CAPTURE) "x11" or "portal" wins over both; any other
// non-empty value is ignored and reported in `*ignoredOverride`.
CaptureBackend chooseCaptureBackend(const QString &override, const QString &waylandDisplay, const QString &sessionType,
                                    bool *ignoredOverride = nullptr);

// The same choice from this process's environment.
CaptureBackend captureBackendFromEnvironment();

} // namespace media
