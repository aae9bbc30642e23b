#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QSettings;

// The area of the last recording and the screens it was drawn on, kept in
// the program's settings ("Last area", "Last area screens"), so the overlay
// can offer it again. Offered only on the same screens: on another layout
// the same numbers would frame something else, or lie off every screen.
namespace LastArea {

inline constexpr char areaKey[] = "Last area";
inline constexpr char screensKey[] = "Last area screens";

struct Remembered {
    QRect area; // the overlay's coordinates
    QList<QRect> screens; // each screen's geometry, as Qt gives it
};

// Pure: whether `remembered` is offered when the screens are `screensNow`.
// The same screens in any order; an area that has a size and lies on them.
bool offered(const Remembered &remembered, const QList<QRect> &screensNow);

// "1920x1080+0+0,1280x1024+1920+0"; parseLayout() reads it back, nothing
// for text that is not such a list.
QString layoutText(const QList<QRect> &screens);
std::optional<QList<QRect>> parseLayout(const QString &text);

// The screens as they are now.
QList<QRect> currentScreens();

// An area never stored, or stored unreadably, comes back empty.
Remembered read();
Remembered readFrom(const QSettings &settings);
void store(const Remembered &remembered);
void forget();

} // namespace LastArea
