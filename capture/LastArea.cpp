/*
 * Turns the remembered area and screen layout into settings text and back, and decides whether the
 * area may be offered again. A rectangle is written as width x height with signed offsets, a
 * layout as such texts joined by commas; parsing takes nothing else, so a damaged entry reads as
 * no entry rather than as a wrong area. store() and forget() work through a default QSettings and
 * sync at once.
 */
#include "LastArea.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace LastArea {

namespace {

// Screens compared as a set: Qt lists them in the order the server reports,
// which may change without anything moving.
QList<QRect> sorted(QList<QRect> screens)
{
    // A total order on all four numbers, so two lists holding the same rectangles come out equal
    // whatever order they arrived in.
    std::sort(screens.begin(), screens.end(), [](const QRect &a, const QRect &b) {
        return std::make_tuple(a.x(), a.y(), a.width(), a.height())
            < std::make_tuple(b.x(), b.y(), b.width(), b.height());
    });
    return screens;
}

// An offset as X11 geometry writes it: its sign always, "+0" for none.
QString signedText(int value)
{
    // -5 gives "-5", 0 gives "+0", 1920 gives "+1920".
    return (value < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(value));
}

QString areaText(const QRect &r)
{
    // QRect(1920, 0, 1280, 1024) gives "1280x1024+1920+0".
    return QStringLiteral("%1x%2%3%4").arg(r.width()).arg(r.height()).arg(signedText(r.x()), signedText(r.y()));
}

std::optional<QRect> parseRect(const QString &text)
{
    // The whole trimmed text must match, with one to five digits per number; the offsets need
    // their sign.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})([+-]\\d{1,5})([+-]\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
}

} // namespace

bool offered(const Remembered &remembered, const QList<QRect> &screensNow)
{
    if (remembered.area.isEmpty() || screensNow.isEmpty() || sorted(remembered.screens) != sorted(screensNow))
        return false;
    // Two screens, 1920x1080 at (0, 0) and 1280x1024 at (1920, 0), unite to 3200x1080, so the area
    // must lie inside (0, 0, 3200, 1080).
    QRect desktop;
    for (const QRect &screen : screensNow)
        desktop |= screen;
    // The overlay spans the desktop from (0, 0).
    return QRect(QPoint(0, 0), desktop.size()).contains(remembered.area);
}

QString layoutText(const QList<QRect> &screens)
{
    QStringList parts;
    for (const QRect &screen : screens)
        parts << areaText(screen);
    return parts.join(QLatin1Char(','));
}

std::optional<QList<QRect>> parseLayout(const QString &text)
{
    QList<QRect> screens;
    // One bad or empty part fails the whole layout; an empty setting splits into one empty part
    // and so reads as no layout.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const std::optional<QRect> screen = parseRect(part);
        if (!screen || screen->isEmpty())
            return std::nullopt;
        screens << *screen;
    }
    return screens;
}

QList<QRect> currentScreens()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    return screens;
}

Remembered readFrom(const QSettings &settings)
{
    const std::optional<QRect> area = parseRect(settings.value(QLatin1String(areaKey)).toString());
    const std::optional<QList<QRect>> screens = parseLayout(settings.value(QLatin1String(screensKey)).toString());
    // The area counts only with the screens it was drawn on; either missing or unreadable gives an
    // empty Remembered.
    if (!area || !screens)
        return {};
    return {*area, *screens};
}

Remembered read() { return readFrom(QSettings()); }

void store(const Remembered &remembered)
{
    QSettings settings;
    settings.setValue(QLatin1String(areaKey), areaText(remembered.area));
    settings.setValue(QLatin1String(screensKey), layoutText(remembered.screens));
    // Synced before the status check so a failed write shows in status().
    settings.sync();
    // Nothing is lost but an offer next time; the recording goes on.
    if (settings.status() != QSettings::NoError)
        QTextStream(stderr) << "vidlark: the last area could not be kept in " << settings.fileName() << '\n';
}

void forget()
{
    QSettings settings;
    settings.remove(QLatin1String(areaKey));
    settings.remove(QLatin1String(screensKey));
    settings.sync();
}

} // namespace LastArea
