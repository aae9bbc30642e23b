#pragma once

#include <QSize>
#include <QString>

// The look the overlay's labels and panels share: a dark or light rounded
// box styled through the object name of the widget that draws it.
namespace PanelStyle {

// Height of every panel and of the size label, in pixels.
constexpr int panelHeight = 43;

QString fontFamily();
// Black at half opacity, white border: the size label and three panels.
QString dark();
// Nearly opaque white, black border: the social panel.
QString light();
// "QWidget#name { style }": the style reaches that widget only, not the
// buttons inside it.
QString forObject(const QString &objectName, const QString &style);
// Pixel size of an embedded image, read from its header; 0x0 if missing.
QSize imageSize(const QString &path);

} // namespace PanelStyle
