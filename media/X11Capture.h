#pragma once

#include "AbstractGrabber.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace media {

// Grabs one rectangle of an X11 screen into memory, 32-bit BGRA, pointer
// drawn in. Uses one MIT-SHM segment for every frame and falls back to plain
// GetImage where the server offers no shared memory (a remote display).
// Not thread-safe: opened and used by one thread at a time.
class X11Capture
{
public:
    struct Failure {
        AbstractGrabber::Error code = AbstractGrabber::NoError;
        QString text;
    };

    ~X11Capture();
    X11Capture(const X11Capture &) = delete;
    X11Capture &operator=(const X11Capture &) = delete;

    // Connects to `displayName` (empty: there is no display), checks that
    // `rect` lies on the root window and prepares the shared segment.
    static std::unique_ptr<X11Capture> open(const QByteArray &displayName, const QRect &rect,
                                            bool drawPointer, Failure *failure);

    // Takes a picture of the area. The pixels stay valid until the next grab.
    bool grab(Failure *failure);
    const uint8_t *pixels() const { return m_pixels; }
    int stride() const { return m_rect.width() * 4; }
    QSize size() const { return m_rect.size(); }
    bool usesSharedMemory() const;

private:
    X11Capture() = default;
    bool setUpSharedMemory();

    struct Handles;
    std::unique_ptr<Handles> m_h;
    QRect m_rect;
    bool m_drawPointer = true;
    uint8_t *m_pixels = nullptr;
};

} // namespace media
