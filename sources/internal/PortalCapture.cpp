/*
 * Opens a capture on a shared PipeWireStream once it has shown a picture, then copies the newest
 * frame into its own buffer on each grab. open maps the logical rectangle to a crop in buffer
 * pixels and hands that crop to the stream, so copyNewest writes exactly width*height*4 bytes.
 * grab compares the sequence number the stream reports with the previous one to tell a new frame
 * from a repeat.
 */
#include "PortalCapture.h"

#include "PipeWireStream.h"
#include "PortalGeometry.h"

namespace media {

namespace {

// The first picture normally arrived long before (the overlay shows it);
// this only covers a recording started straight away on a busy desktop.
constexpr auto kFirstFrameWait = std::chrono::seconds(5);

} // namespace

std::unique_ptr<PortalCapture> PortalCapture::open(std::shared_ptr<PipeWireStream> stream, const QRect &logicalRect,
                                                   const QSize &logicalSize, EngineError *failure)
{
    if (!stream) {
        *failure = {EngineError::NoServer, QStringLiteral("The screen is not shared: nothing to record.")};
        return nullptr;
    }
    // On timeout, the stream's own end reason is preferred; the generic message is used only while
    // it has not ended.
    if (!stream->waitForFirstFrame(kFirstFrameWait)) {
        QString reason;
        if (!stream->hasEnded(&reason))
            reason = QStringLiteral("The desktop sent no picture of the screen.");
        *failure = {EngineError::Device, reason};
        return nullptr;
    }
    const QSize bufferSize = stream->bufferSize();
    // An empty logicalSize falls back to the buffer size, so logical and buffer coordinates are
    // taken to be the same.
    const QRect crop = logicalToBufferCrop(logicalRect, logicalSize.isEmpty() ? bufferSize : logicalSize, bufferSize);
    if (crop.isEmpty()) {
        *failure = {EngineError::InvalidSettings,
                    QStringLiteral("The area %1x%2 at %3,%4 does not lie on the shared screen.")
                        .arg(logicalRect.width())
                        .arg(logicalRect.height())
                        .arg(logicalRect.x())
                        .arg(logicalRect.y())};
        return nullptr;
    }
    std::unique_ptr<PortalCapture> c(new PortalCapture);
    c->m_stream = std::move(stream);
    c->m_size = crop.size();
    // Zero-filled, so the buffer is black until the first copy.
    c->m_pixels.assign(size_t(crop.width()) * crop.height() * 4, 0);
    c->m_stream->setCrop(crop);
    return c;
}

bool PortalCapture::grab(EngineError *failure)
{
    QString reason;
    if (m_stream->hasEnded(&reason)) {
        *failure = {EngineError::Read, reason};
        return false;
    }
    uint64_t sequence = m_sequence;
    // `sequence` goes in as the last one seen; a different value coming back means a frame not
    // copied before.
    m_stream->copyNewest(m_pixels.data(), stride(), m_size, &sequence);
    m_lastWasNew = sequence != m_sequence;
    m_sequence = sequence;
    return true;
}

} // namespace media
