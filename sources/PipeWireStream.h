#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct spa_buffer;

namespace media {

struct PointerState;

// One PipeWire video stream of a portal ScreenCast session, received on a
// thread loop of its own. Only shared-memory buffers in 32-bit formats are
// offered (BGRx, BGRA, RGBx, RGBA): we encode in software anyway, and
// DMA-BUF would bring driver-specific black frames.
//
// Only the newest buffer is kept: each time PipeWire delivers, older
// buffers still waiting are handed back unread, and the newest one's crop
// (all of it until setCrop) is copied out, as BGRA, into the stream's own
// frame. A compositor sends nothing while the screen is still; the copy
// stays, so readers repeat it.
//
// All public functions are thread-safe.
class PipeWireStream
{
public:
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream &) = delete;
    PipeWireStream &operator=(const PipeWireStream &) = delete;

    // Connects to the PipeWire remote `fd` (from the portal's
    // OpenPipeWireRemote; the stream takes it over and closes it) and to
    // the stream's node. Null, with the reason in `*error`, on failure.
    static std::unique_ptr<PipeWireStream> open(int fd, uint32_t nodeId, QString *error);
    // The same for several nodes of one remote (one per monitor): they share
    // its one connection, as a PipeWire connection serves one client and two
    // clients on one socket corrupt each other's messages. One stream per
    // node, in order; empty, with the reason in `*error`, on failure.
    static std::vector<std::unique_ptr<PipeWireStream>> openAll(int fd, const std::vector<uint32_t> &nodeIds,
                                                                QString *error);

    // Waits until a fresh frame arrived (any frame, until discardStaleFrames
    // is called), the stream ended or `timeout` passed. True once one is
    // there.
    bool waitForFirstFrame(std::chrono::milliseconds timeout);

    // Every frame the compositor rendered until now is stale: it may still
    // show what was asked to leave the screen a moment ago (the overlay that
    // just closed). The frame kept stays readable, but waitForFirstFrame waits
    // for one rendered after this call. A still screen is no problem: what
    // left the screen changed it, so the compositor sends a frame.
    void discardStaleFrames();

    // The buffer's size in pixels, once the format is known.
    QSize bufferSize() const;

    // Only `bufferRect` (clamped to the buffer) is kept from now on; the
    // frame already there is cut to it when it holds it. An empty rectangle
    // keeps whole frames.
    void setCrop(const QRect &bufferRect);

    // Copies the newest frame's crop into `dst` (BGRA, rows of `dstStride`
    // bytes, `size` pixels; a smaller crop leaves the rest as it was), with
    // the pointer drawn where it is when the compositor sends it apart.
    // Returns false before the first frame. `*sequence`, when given, counts
    // the frames and pointer changes received, so a caller can tell a new
    // picture from a repeat.
    bool copyNewest(uint8_t *dst, int dstStride, const QSize &size, uint64_t *sequence = nullptr) const;

    // The newest frame's copy as an image (the frozen picture before
    // recording: call it while no crop is set), without a pointer the
    // compositor sends apart: the live one moves over it.
    QImage newestImage() const;

    // Once the stream stopped for good (the session closed, the node went
    // away, PipeWire failed): true, with the reason.
    bool hasEnded(QString *reason = nullptr) const;
    // Marks the stream ended from outside (the portal session was closed):
    // readers see `reason`. The first reason stays.
    void end(const QString &reason);

private:
    PipeWireStream();
    // The thread loop and the connection, shared by the streams of a remote.
    struct Connection;
    // One stream's own PipeWire objects.
    struct Loop;
    static std::shared_ptr<Connection> connect(int fd, QString *error);
    bool connectNode(std::shared_ptr<Connection> connection, uint32_t nodeId, QString *error);
    // PipeWire's callbacks, on the loop's thread.
    struct Callbacks;
    friend struct Callbacks;
    void takeFrame(const spa_buffer *buffer);
    void takePointer(const spa_buffer *buffer);

    std::unique_ptr<Loop> m_loop;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    uint32_t m_format = 0; // SPA_VIDEO_FORMAT_*
    QSize m_bufferSize;
    QRect m_crop;
    // The newest frame's crop, BGRA, packed rows, and where it lies in the
    // buffer.
    std::vector<uint8_t> m_frame;
    QRect m_frameRect;
    uint64_t m_sequence = 0;
    // Apart from the pictures (the portal's "metadata" cursor mode).
    std::unique_ptr<PointerState> m_pointer;
    // Frames and pointer changes.
    uint64_t m_updates = 0;
    // When the newest frame was rendered, and the moment before which frames
    // count as stale; CLOCK_MONOTONIC nanoseconds.
    int64_t m_frameTimeNs = 0;
    int64_t m_freshAfterNs = 0;
    bool m_ended = false;
    QString m_endReason;
};

} // namespace media
