#pragma once

#include <QList>
#include <QString>

#include <optional>

class QSettings;

// The seconds counted down on the overlay before a recording starts, as the
// program's settings hold them ("Countdown": "0" for none, "3" or "5"). Read
// when each recording starts, so a change in the settings window applies to
// the next one.
namespace CountdownSetting {

inline constexpr char key[] = "Countdown";

// None, as recordings always started.
inline constexpr int kDefaultSeconds = 0;

// 0, 3 and 5.
const QList<int> &choices();

// One of the choices in digits, blanks around ignored; nothing otherwise.
std::optional<int> parse(const QString &value);

// The default for what is not set, and for what is set but not understood
// with a warning on standard error naming the value and the file.
int read();
int readFrom(const QSettings &settings);

} // namespace CountdownSetting
