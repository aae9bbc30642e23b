#pragma once

#include "EngineError.h"

#include <QRect>
#include <QSize>
#include <QVector>

#include <cstdint>

namespace media {

// What differs in the area's picture from the previous grab, in the area's
// own pixel coordinates (0,0 is its top-left corner).
struct ScreenChange {
    // The source cannot tell (no change tracking, or tracking it cannot
    // trust): the engine compares the picture with the previous one itself.
    bool unknown = true;
    // When known: the parts that changed; empty means nothing did.
    QVector<QRect> rects;

    static ScreenChange everything() { return {}; }
    static ScreenChange nothing() { return {false, {}}; }
    bool isNothing() const { return !unknown && rects.isEmpty(); }
};

// A source of screen pictures the engine pulls from once per tick: X11
// today, other display servers through the same shape. The picture is kept
// by the source between grabs (32-bit BGRA, the fourth byte unused, rows of
// stride() bytes), so a grab only has to bring the changed parts up to
// date, and a source that knows nothing changed may skip its work.
// Not thread-safe: opened and used by one thread at a time.
class ScreenSource
{
public:
    virtual ~ScreenSource() = default;

    // Prepares to grab `rect` (in the source's own screen coordinates).
    // The first grab afterwards reports everything as changed.
    virtual bool open(const QRect &rect, EngineError *error) = 0;
    // Brings the picture up to the newest state of the screen and says what
    // changed since the previous grab.
    virtual bool grab(ScreenChange *change, EngineError *error) = 0;
    // Valid after open(); the pixels until the next grab or the source's end.
    virtual const uint8_t *pixels() const = 0;
    virtual int stride() const = 0;
    virtual QSize size() const = 0;
};

} // namespace media
