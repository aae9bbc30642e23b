#pragma once

#include "CaptureBackend.h"

#include <QString>

// Where the recording's frame and panels go, which decides whether they can
// be kept out of the recorded area.
enum class PanelPlacement {
    // X11: windows of their own, placed at desktop coordinates around the
    // area.
    OwnWindows,
    // Wayland on a desktop that draws the windows underneath a see-through
    // full-screen window: children of one such window over the recorded
    // monitor, placed around the area as on X11.
    OnStage,
    // Wayland elsewhere: a tiling desktop shows nothing underneath a
    // full-screen window, so a stage would blacken the recording. The panels
    // are windows the desktop places; a frame could not be placed, so none
    // is shown.
    DesktopPlaced,
};

// `currentDesktop` is XDG_CURRENT_DESKTOP: names separated by colons, e.g.
// "ubuntu:GNOME".
PanelPlacement panelPlacementFor(media::CaptureBackend backend, const QString &currentDesktop);
