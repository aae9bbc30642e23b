#pragma once

// What the tests of the capture overlay on the real Wayland desktop
// (with-sway.sh) share: a fresh overlay sway can name, how the overlay dims,
// and the size of what it recorded.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"
#include "PortalTestSupport.h"

#include <QColor>
#include <QJsonObject>
#include <QSettings>
#include <QSize>
#include <QString>

#include <memory>

namespace swayoverlay {

// The overlay's window title, by which sway's tree names it.
inline QString overlayTitle() { return QStringLiteral("vidlark-test-overlay"); }

// An overlay whose opening asks the user, who grants the sharing.
inline std::unique_ptr<TestOverlay> freshOverlay()
{
    QSettings().remove(media::PortalSession::restoreTokenKey());
    portaltest::setAnswer(QStringLiteral("grant"));
    auto overlay = std::make_unique<TestOverlay>();
    overlay->setWindowTitle(overlayTitle());
    return overlay;
}

// The overlay dims what is not selected with black at alpha 127.
inline QColor dimmed(const QColor &c)
{
    const double keep = 1.0 - 127.0 / 255.0;
    return QColor(qRound(c.red() * keep), qRound(c.green() * keep), qRound(c.blue() * keep));
}

inline QString describe(const QColor &c) { return c.isValid() ? c.name() : QStringLiteral("(no picture)"); }

// The video size of the recording at `file`; empty, with ffprobe's reason in
// `*error`, when it is no readable video.
inline QSize recordedSize(const QString &file, QString *error)
{
    const QJsonObject video = mediatest::videoStream(mediatest::probe(file, error));
    return QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt());
}

} // namespace swayoverlay
