#pragma once

// What the tests of the capture overlay on the real Wayland desktop
// (with-sway.sh) share: a fresh overlay sway can name, how the overlay dims,
// and the size of what it recorded.
#include "CaptureTestSupport.h"
#include "MediaTestSupport.h"
#include "PortalTestSupport.h"
#include "PortalTokenSetting.h"

#include <QColor>
#include <QJsonObject>
#include <QSettings>
#include <QSize>
#include <QRect>
#include <QString>
#include <QVector>

#include <memory>

namespace swayoverlay {

// The overlay's window title, by which sway's tree names it.
inline QString overlayTitle() { return QStringLiteral("vidlark-test-overlay"); }

// An overlay whose opening asks the user, who grants the sharing.
inline std::unique_ptr<TestOverlay> freshOverlay()
{
    QSettings().remove(PortalTokenSetting::key());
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

// Records the overlay's selection for `ms` milliseconds; the file's path.
inline QString recordFor(CropCtrl &overlay, int ms)
{
    overlay.record();
    QTest::qWait(ms);
    overlay.stopRecord();
    // A file still being finished reads as broken, which the caller sees.
    waitForFinishedRecording();
    return overlay.recordingFilePath();
}

// Compares the frame at 0.5 s of the recording `file` (`area` of monitor
// `monitor`'s picture, `pictureWidth` wide) with that picture on picture
// row `row`: at both ends of the area and a few columns either side of each
// bar edge in it, where the bar next to it would show if the crop sat
// elsewhere (the encoder blurs the edges themselves). Each mismatch is
// described in the result; `*compared` tells how many columns were.
inline QString barEdgeMismatches(const QString &file, const QRect &area, int monitor, int pictureWidth, int row,
                                 int *compared)
{
    constexpr int kBesideEdge = 6;
    constexpr int kRadius = 2;
    const QByteArray rgb = mediatest::decodeFrameRgb(file, 0.5, area.size());
    if (rgb.isEmpty())
        return QStringLiteral("no frame decoded");
    QVector<int> columns = {kRadius, area.width() - 1 - kRadius};
    for (int bar = 1; bar < 7; ++bar) {
        const int edge = portaltest::smpteBarStart(bar, pictureWidth) - area.left();
        if (edge - kBesideEdge >= 0 && edge + kBesideEdge < area.width())
            columns << edge - kBesideEdge << edge + kBesideEdge;
    }
    *compared = columns.size();
    QString mismatches;
    for (int x : columns) {
        const QRgb got = mediatest::averageColour(rgb, area.size(), x, row - area.top(), kRadius);
        const QColor want = portaltest::monitorPictureAt(monitor, area.left() + x, pictureWidth);
        if (!mediatest::coloursClose(got, want.rgb(), 24))
            mismatches += QStringLiteral(" x=%1: %2, want %3;").arg(x).arg(QColor(got).name(), want.name());
    }
    return mismatches;
}

} // namespace swayoverlay
