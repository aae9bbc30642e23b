#pragma once

class QWidget;

// The program's floating windows (the overlay's panels, the recording frame,
// the record button, the popup and the progress window) are helpers around the
// user's work, not applications of their own.
namespace FloatingWindow {

// Makes a parentless widget such a helper: a tool window that never takes the
// keyboard focus (showing it does not activate it, clicking it does not
// focus it) and that the taskbar and the pager leave out. The widget's other
// flags (frameless, stays on top) are kept. Call it before the first show.
void setUp(QWidget* window);

// Only the taskbar and pager part of setUp, for a window that is meant to be
// activated (the history window closes when it loses activation). Call it
// before the first show.
void leaveOutOfTaskbar(QWidget* window);

// Empties a shown window and lets it take no input (`aside`), or fills it
// again, without unmapping it: where the desktop gives every newly mapped
// window the keyboard (GNOME), a window that stays mapped can come back
// without taking the keyboard from the user's application, and where it
// does not place windows itself, it comes back where it was. `content` is
// the window's one child that draws everything; the window must have a
// translucent background, so that without it nothing is drawn.
void setAside(QWidget* window, QWidget* content, bool aside);

// Whether the windows of this process are on a Wayland desktop.
bool onWayland();

} // namespace FloatingWindow
