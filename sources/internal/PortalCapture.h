#pragma once

#include "EngineError.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

class PipeWireStream;

// Grabs one rectangle of a monitor shared through the desktop portal, 32-bit
// BGRA like X11Capture. A grab takes the newest frame the stream received; a
// compositor sends nothing while the screen is still, so grabs in between
// repeat the last picture and the recording keeps its length.
// Not thread-safe: opened and used by one thread at a time (the stream
// itself is shared with the GUI).
class PortalCapture
{
public:
    // `logicalRect` is the area in the monitor's logical coordinates (its
    // top left is 0,0), `logicalSize` the monitor's logical size. Waits for
    // the stream's first picture (it normally came long before, for the
    // frozen picture), so a stream that never shows anything records
    // nothing rather than black.
    static std::unique_ptr<PortalCapture> open(std::shared_ptr<PipeWireStream> stream, const QRect &logicalRect,
                                               const QSize &logicalSize, EngineError *failure);

    // Takes the newest picture. Fails once the stream ended (the user or
    // the desktop stopped the sharing).
    bool grab(EngineError *failure);
    const uint8_t *pixels() const { return m_pixels.data(); }
    int stride() const { return m_size.width() * 4; }
    // In the buffer's pixels: the logical size times the screen's scale.
    QSize size() const { return m_size; }
    // Whether the last grab brought a picture the stream had not shown before.
    bool lastGrabWasNew() const { return m_lastWasNew; }

private:
    PortalCapture() = default;

    std::shared_ptr<PipeWireStream> m_stream;
    QSize m_size;
    std::vector<uint8_t> m_pixels;
    uint64_t m_sequence = 0;
    bool m_lastWasNew = false;
};

} // namespace media
