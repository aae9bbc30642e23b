#pragma once

// Helpers for tests that run inside tests/wayland/with-portal.sh.

#include "PortalSession.h"

#include <QColor>
#include <QDBusInterface>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

namespace portaltest {

// The stand-in backend's control folder.
inline QString controlDir() { return qEnvironmentVariable("VIDLARK_PORTAL_DIR"); }

// What the stand-in answers when it would ask the user: grant, cancel, fail.
inline void setAnswer(const QString &answer)
{
    QFile f(controlDir() + QStringLiteral("/answer"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(answer.toUtf8());
}

inline QStringList events()
{
    QFile f(controlDir() + QStringLiteral("/events"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline void clearEvents() { QFile::remove(controlDir() + QStringLiteral("/events")); }

// Calls one of the stand-in's test controls (CloseSessions, PauseSource,
// ResumeSource).
inline bool control(const QString &method)
{
    QDBusInterface standIn(QStringLiteral("org.freedesktop.impl.portal.desktop.vidlarktest"),
                           QStringLiteral("/org/vidlark/PortalStandIn"), QStringLiteral("org.vidlark.PortalStandIn"));
    const QDBusMessage reply = standIn.call(method);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning() << method << reply.errorMessage();
    return reply.type() != QDBusMessage::ErrorMessage;
}

// The test picture's top two thirds: seven colour bars, left to right, at
// full strength in GStreamer's RGB rendering of the SMPTE pattern.
inline QVector<QColor> smpteBars()
{
    return {QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255), QColor(0, 255, 0),
            QColor(255, 0, 255),   QColor(255, 0, 0),   QColor(0, 0, 255)};
}

// The bar at column x of a picture `width` wide: GStreamer starts bar i at
// column i * width / 7, rounded down, so edges are exact to the column.
inline int smpteBarIndex(int x, int width)
{
    int bar = 0;
    while (bar < 6 && (bar + 1) * width / 7 <= x)
        ++bar;
    return bar;
}

// The first column of bar `bar` (0 to 6) of a picture `width` wide.
inline int smpteBarStart(int bar, int width) { return bar * width / 7; }

// The bar colour at column x of a picture `width` wide.
inline QColor smpteBarAt(int x, int width) { return smpteBars().at(smpteBarIndex(x, width)); }

// The second monitor's picture when the stand-in shares several
// (VIDLARK_PORTAL_MONITORS): the same bars at 75 % strength.
inline QVector<QColor> smpte75Bars()
{
    return {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
            QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191)};
}

// The colour of monitor `monitor`'s picture at column x (in the top two
// thirds) of a picture `width` wide: the bars on monitors 0 and 1, solid
// colours on the others (portal-standin.py).
inline QColor monitorPictureAt(int monitor, int x, int width)
{
    if (monitor == 0)
        return smpteBarAt(x, width);
    if (monitor == 1)
        return smpte75Bars().at(smpteBarIndex(x, width));
    static const QVector<QColor> solid = {QColor(0x00, 0x80, 0x80), QColor(0x80, 0x80, 0x00), QColor(0x80, 0x00, 0x80)};
    return solid.at((monitor - 2) % solid.size());
}

inline bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace portaltest
