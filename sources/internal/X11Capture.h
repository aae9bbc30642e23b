#pragma once

#include "ScreenSource.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

namespace media {

struct ClickRing;

// Grabs one rectangle of an X11 screen, pointer drawn in, and on request a
// fading ring where a mouse button is pressed. Uses one MIT-SHM
// segment for the whole area and falls back to plain GetImage where the
// server offers no shared memory (a remote display).
//
// Only what changed is fetched: the DAMAGE extension tells which parts of
// the screen were drawn to since the last grab, and XFixes where the
// pointer is and which shape it has. Without DAMAGE (or when it fails) the
// whole area is fetched each time and the change is reported as unknown,
// for the engine to find by comparison.
class X11Capture : public ScreenSource
{
public:
    // `displayName` empty: there is no display.
    X11Capture(const QByteArray &displayName, bool drawPointer, bool drawClicks = false);
    ~X11Capture() override;
    X11Capture(const X11Capture &) = delete;
    X11Capture &operator=(const X11Capture &) = delete;

    // Connects, checks that `rect` lies on the root window and prepares the
    // shared segment and the change tracking.
    bool open(const QRect &rect, EngineError *error) override;
    bool grab(ScreenChange *change, EngineError *error) override;
    const uint8_t *pixels() const override { return m_pixels; }
    int stride() const override { return m_rect.width() * 4; }
    QSize size() const override { return m_rect.size(); }

    // Whether the server's DAMAGE reports are in use.
    bool tracksDamage() const;

private:
    bool connect(EngineError *error);
    bool setUpSharedMemory();
    void setUpDamage();
    // Changed parts of the area since the last call, from DAMAGE; false
    // when DAMAGE cannot say.
    bool takeDamage(QVector<QRect> *rects);
    // Fetches the bands (full-width rows) from the server into the picture.
    bool fetchBands(const QVector<QRect> &bands);
    // The presses since the last grab become rings; where rings are to be
    // drawn or wiped joins `parts`.
    bool takeClickRings(QVector<QRect> *parts, QVector<ClickRing> *rings, EngineError *error);
    EngineError lostError() const;

    struct Handles;
    struct Pointer;
    std::unique_ptr<Handles> m_h;
    QByteArray m_displayName;
    QRect m_rect;
    bool m_drawPointer = true;
    bool m_drawClicks = false;
    bool m_firstGrab = true;
    uint8_t *m_pixels = nullptr;
};

} // namespace media
