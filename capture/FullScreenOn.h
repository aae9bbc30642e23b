#pragma once

#include <QRect>

class QWidget;

// Shows `window` full screen on the monitor with the global logical geometry
// `monitor`. The geometry goes first: a Wayland desktop only learns the
// wanted monitor from the screen the window's geometry lies on (Qt 6.4
// names no output otherwise and the desktop picks one).
void showFullScreenOn(QWidget *window, const QRect &monitor);
