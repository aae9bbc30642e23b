/*
 * Reads the countdown length from the settings. Only the digits of a listed choice are accepted;
 * anything else gives the default.
 */
#include "CountdownSetting.h"

#include <QSettings>
#include <QTextStream>

namespace CountdownSetting {

const QList<int> &choices()
{
    static const QList<int> seconds {0, 3, 5};
    return seconds;
}

std::optional<int> parse(const QString &value)
{
    const QString digits = value.trimmed();
    // Digits only: toInt would take a sign, which no stored choice has.
    if (digits.isEmpty() || digits.size() > 2)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int seconds = digits.toInt();
    if (!choices().contains(seconds))
        return std::nullopt;
    return seconds;
}

int readFrom(const QSettings &settings)
{
    const QVariant stored = settings.value(QLatin1String(key));
    // An unset key gives the default silently; only a value that is set but not understood is
    // warned about.
    if (!stored.isValid())
        return kDefaultSeconds;
    if (const std::optional<int> seconds = parse(stored.toString()))
        return *seconds;
    QTextStream(stderr) << "vidlark: the setting \"" << key << "\" in " << settings.fileName() << " is \""
                        << stored.toString() << "\", not 0, 3 or 5: no countdown\n";
    return kDefaultSeconds;
}

// A default QSettings uses the application's organization and name.
int read() { return readFrom(QSettings()); }

} // namespace CountdownSetting
