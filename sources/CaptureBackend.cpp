/*
 * Picks the capture backend from an override and the session's variables, then applies that choice
 * to this process's environment, warning once when the override is not understood.
 */
#include "CaptureBackend.h"

#include <QtGlobal>

namespace media {

CaptureBackend chooseCaptureBackend(const QString &override, const QString &waylandDisplay, const QString &sessionType,
                                    bool *ignoredOverride)
{
    // Trimmed and lower-cased, so " Portal " counts as "portal".
    const QString forced = override.trimmed().toLower();
    // Cleared first, so the flag never keeps an earlier call's result.
    if (ignoredOverride)
        *ignoredOverride = false;
    if (forced == QLatin1String("x11"))
        return CaptureBackend::X11;
    if (forced == QLatin1String("portal"))
        return CaptureBackend::Portal;
    // Only a non-empty unknown value is reported; an empty override falls through silently to the
    // session check.
    if (!forced.isEmpty() && ignoredOverride)
        *ignoredOverride = true;
    if (!waylandDisplay.isEmpty() || sessionType.trimmed().toLower() == QLatin1String("wayland"))
        return CaptureBackend::Portal;
    return CaptureBackend::X11;
}

CaptureBackend captureBackendFromEnvironment()
{
    bool ignored = false;
    const CaptureBackend backend =
        chooseCaptureBackend(qEnvironmentVariable("VIDLARK_CAPTURE"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                             qEnvironmentVariable("XDG_SESSION_TYPE"), &ignored);
    if (ignored) {
        // Said once at start-up, where a user who set it looks.
        qWarning("VIDLARK_CAPTURE=%s is not \"x11\" or \"portal\"; it is ignored.",
                 qPrintable(qEnvironmentVariable("VIDLARK_CAPTURE")));
    }
    return backend;
}

} // namespace media
