#pragma once

// Application identity; the settings live under these names
// (~/.config/vidlark.org/Vidlark.conf). vidlark-rec takes them too, so it
// shares the program's kept permission to record the screen (the portal's
// restore token in those settings).
inline constexpr char applicationNameText[] = "Vidlark";
inline constexpr char organizationDomainText[] = "vidlark.org";
// The desktop entry's name without ".desktop": a Wayland desktop matches the
// program's windows to its launcher (name, icon, running mark) by it.
inline constexpr char desktopFileNameText[] = "org.vidlark.Vidlark";
