#pragma once

#include <QString>

// Whether the desktop itself shows that the screen is being shared, with a
// way to stop it (GNOME's top bar does: its "stop" ends the portal session,
// and with it the recording, which keeps its file). Where it does, a
// recording through the portal needs no panel of ours on the screen: the
// desktop would place that panel where it likes, maybe inside the area.
namespace SharingIndicator {

// `currentDesktop` is XDG_CURRENT_DESKTOP: names separated by colons.
bool shownBy(const QString &currentDesktop);

bool shownByThisDesktop();

} // namespace SharingIndicator
