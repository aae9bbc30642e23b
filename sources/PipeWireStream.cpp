#include "PipeWireStream.h"

#include "PipeWireHandles.h"
#include "PointerBlend.h"
#include "PointerMeta.h"
#include "PortalGeometry.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace media {

namespace {

// Room for the few parameters we build at once (format offer, buffer and
// meta requests): each is well under 200 bytes.
constexpr size_t kPodBufferBytes = 1024;
// What we ask for when the producer leaves the choice to us; the portal's
// monitor streams decide the size themselves.
constexpr spa_rectangle kDefaultSize {1920, 1080};
constexpr spa_rectangle kMinSize {1, 1};
constexpr spa_rectangle kMaxSize {16384, 16384};
// 0/1 lets a compositor send only on damage; 240 covers every monitor.
constexpr spa_fraction kDefaultRate {30, 1};
constexpr spa_fraction kMinRate {0, 1};
constexpr spa_fraction kMaxRate {240, 1};
// Room for the pointer's image in the cursor metadata, in pixels per side:
// cursors are 24 to 64 pixels, more on a scaled monitor. The range up to
// kMaxPointerSide must hold the producer's own fixed room, or the metadata
// is left out altogether.
constexpr int kPointerRoomDefault = 64;

constexpr int pointerMetaBytes(int side)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

bool redFirst(uint32_t format) { return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA; }

void copyRow(uint8_t *dst, const uint8_t *src, int pixels, bool swapRedBlue)
{
    if (!swapRedBlue) {
        std::memcpy(dst, src, size_t(pixels) * 4);
        return;
    }
    for (int i = 0; i < pixels; ++i) {
        dst[4 * i + 0] = src[4 * i + 2];
        dst[4 * i + 1] = src[4 * i + 1];
        dst[4 * i + 2] = src[4 * i + 0];
        dst[4 * i + 3] = src[4 * i + 3];
    }
}

int64_t monotonicNowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A header's time stamp further than this from the monotonic clock is on
// some other clock (producers are free to choose); then the arrival time
// stands in for the render time.
constexpr int64_t kStampPlausibleNs = 10LL * 1000000000;

// When the compositor rendered the buffer, on the monotonic clock: its
// header's presentation time where that is on our clock, else now.
int64_t renderTimeNs(const spa_buffer *buffer)
{
    const int64_t now = monotonicNowNs();
    const auto *header = static_cast<const spa_meta_header *>(
        spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header && header->pts > 0 && std::llabs(header->pts - now) < kStampPlausibleNs)
        return header->pts;
    return now;
}

} // namespace

struct PipeWireStream::Connection {
    PwThreadLoopPtr loop;
    PwContextPtr context;
    PwCorePtr core;

    ~Connection()
    {
        if (!loop)
            return;
        {
            PwLoopLock lock(loop.get());
            core.reset();
        }
        pw_thread_loop_stop(loop.get());
        context.reset();
        loop.reset();
    }
};

struct PipeWireStream::Loop {
    // Destroyed after the stream's own objects: the loop thread runs until
    // the last stream of the connection is gone.
    std::shared_ptr<Connection> connection;
    PwStreamPtr stream;
    spa_hook coreListener {};
    spa_hook streamListener {};
    pw_core_events coreEvents {};
    pw_stream_events streamEvents {};
    bool listensToCore = false;
    bool streaming = false; // touched on the loop thread only
};

struct PipeWireStream::Callbacks {
    static void paramChanged(void *data, uint32_t id, const spa_pod *param);
    static void process(void *data);
    static void stateChanged(void *data, pw_stream_state old, pw_stream_state state, const char *error);
    static void coreError(void *data, uint32_t id, int seq, int res, const char *message);
};

PipeWireStream::PipeWireStream()
    : m_pointer(std::make_unique<PointerState>())
{
}

PipeWireStream::~PipeWireStream()
{
    if (!m_loop || !m_loop->connection)
        return;
    PwLoopLock lock(m_loop->connection->loop.get());
    // The core outlives this stream when others share it: no more callbacks
    // into this one.
    if (m_loop->listensToCore)
        spa_hook_remove(&m_loop->coreListener);
    m_loop->stream.reset();
}

std::unique_ptr<PipeWireStream> PipeWireStream::open(int fd, uint32_t nodeId, QString *error)
{
    std::vector<std::unique_ptr<PipeWireStream>> streams = openAll(fd, {nodeId}, error);
    return streams.empty() ? nullptr : std::move(streams.front());
}

std::vector<std::unique_ptr<PipeWireStream>> PipeWireStream::openAll(int fd, const std::vector<uint32_t> &nodeIds,
                                                                     QString *error)
{
    std::vector<std::unique_ptr<PipeWireStream>> streams;
    std::shared_ptr<Connection> connection = connect(fd, error);
    if (!connection)
        return {};
    for (uint32_t nodeId : nodeIds) {
        std::unique_ptr<PipeWireStream> s(new PipeWireStream);
        if (!s->connectNode(connection, nodeId, error))
            return {};
        streams.push_back(std::move(s));
    }
    return streams;
}

std::shared_ptr<PipeWireStream::Connection> PipeWireStream::connect(int fd, QString *error)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

    auto c = std::make_shared<Connection>();
    c->loop.reset(pw_thread_loop_new("vidlark-pw", nullptr));
    if (c->loop)
        c->context.reset(pw_context_new(pw_thread_loop_get_loop(c->loop.get()), nullptr, 0));
    if (!c->loop || !c->context) {
        ::close(fd);
        *error = QStringLiteral("Could not set up PipeWire: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    if (pw_thread_loop_start(c->loop.get()) < 0) {
        ::close(fd);
        *error = QStringLiteral("Could not start PipeWire's thread.");
        return nullptr;
    }
    PwLoopLock lock(c->loop.get());
    c->core.reset(pw_context_connect_fd(c->context.get(), fd, nullptr, 0));
    if (!c->core) {
        *error = QStringLiteral("Could not connect to PipeWire through the screen-sharing portal: %1.")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    return c;
}

bool PipeWireStream::connectNode(std::shared_ptr<Connection> connection, uint32_t nodeId, QString *error)
{
    m_loop = std::make_unique<Loop>();
    Loop &l = *m_loop;
    l.connection = std::move(connection);
    PwLoopLock lock(l.connection->loop.get());
    l.coreEvents.version = PW_VERSION_CORE_EVENTS;
    l.coreEvents.error = &Callbacks::coreError;
    pw_core_add_listener(l.connection->core.get(), &l.coreListener, &l.coreEvents, this);
    l.listensToCore = true;

    l.stream.reset(pw_stream_new(l.connection->core.get(), "vidlark-screen",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr)));
    if (!l.stream) {
        *error = QStringLiteral("Could not create the PipeWire screen stream: %1.")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    l.streamEvents.version = PW_VERSION_STREAM_EVENTS;
    l.streamEvents.state_changed = &Callbacks::stateChanged;
    l.streamEvents.param_changed = &Callbacks::paramChanged;
    l.streamEvents.process = &Callbacks::process;
    pw_stream_add_listener(l.stream.get(), &l.streamListener, &l.streamEvents, this);

    // No modifier property in the offer: the producer can only answer with
    // shared memory.
    uint8_t podBuffer[kPodBufferBytes];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
    spa_rectangle defSize = kDefaultSize, minSize = kMinSize, maxSize = kMaxSize;
    spa_fraction defRate = kDefaultRate, minRate = kMinRate, maxRate = kMaxRate;
    const spa_pod *params[1];
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));
    const int flags = PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS;
    const int rc = pw_stream_connect(l.stream.get(), PW_DIRECTION_INPUT, nodeId, pw_stream_flags(flags), params, 1);
    if (rc < 0) {
        *error = QStringLiteral("Could not connect to the screen's PipeWire stream %1: %2.")
                     .arg(nodeId)
                     .arg(QString::fromLocal8Bit(std::strerror(-rc)));
        return false;
    }
    return true;
}

void PipeWireStream::Callbacks::paramChanged(void *data, uint32_t id, const spa_pod *param)
{
    auto *self = static_cast<PipeWireStream *>(data);
    if (!param || id != SPA_PARAM_Format)
        return;
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
        || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info {};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_format = info.format;
        self->m_bufferSize = QSize(int(info.size.width), int(info.size.height));
    }

    uint8_t podBuffer[kPodBufferBytes];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
    const spa_pod *params[3];
    params[0] = static_cast<const spa_pod *>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                                   SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
    // Used where the session asked for the pointer apart from the pictures.
    params[2] = static_cast<const spa_pod *>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                   SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
                                   SPA_POD_CHOICE_RANGE_Int(pointerMetaBytes(kPointerRoomDefault), pointerMetaBytes(1),
                                                            pointerMetaBytes(kMaxPointerSide))));
    const int rc = pw_stream_update_params(self->m_loop->stream.get(), params, 3);
    if (rc < 0)
        self->end(QStringLiteral("Could not agree on the screen stream's buffers: %1.")
                      .arg(QString::fromLocal8Bit(std::strerror(-rc))));
}

void PipeWireStream::Callbacks::process(void *data)
{
    auto *self = static_cast<PipeWireStream *>(data);
    pw_stream *stream = self->m_loop->stream.get();
    // Only the newest buffer matters; older ones go straight back.
    // The pointer's image comes only when it changes, so every buffer's
    // pointer is read.
    // Giving a buffer back fails only on a stream that is being torn down,
    // and that reaches us through the state callback with its reason; the
    // buffer then goes with the stream, so the result is not needed here.
    pw_buffer *newest = nullptr;
    while (pw_buffer *b = pw_stream_dequeue_buffer(stream)) {
        self->takePointer(b->buffer);
        if (newest)
            (void)pw_stream_queue_buffer(stream, newest);
        newest = b;
    }
    if (!newest)
        return;
    self->takeFrame(newest->buffer);
    (void)pw_stream_queue_buffer(stream, newest);
}

void PipeWireStream::takeFrame(const spa_buffer *buffer)
{
    if (buffer->n_datas < 1)
        return;
    const spa_data &d = buffer->datas[0];
    // Compositors send buffers without pixels when only the pointer moved.
    if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bufferSize.isEmpty())
        return;
    const QRect full(QPoint(0, 0), m_bufferSize);
    const QRect crop = m_crop.isEmpty() ? full : m_crop.intersected(full);
    if (crop.isEmpty())
        return;
    const int stride = effectiveStride(d.chunk->stride, m_bufferSize.width());
    const size_t offset = d.chunk->offset % std::max<uint32_t>(d.maxsize, 1);
    const size_t needed = offset + size_t(crop.bottom()) * size_t(stride) + size_t(crop.right() + 1) * 4;
    if (stride < m_bufferSize.width() * 4 || needed > d.maxsize)
        return; // a buffer that does not hold what its format says
    const auto *base = static_cast<const uint8_t *>(d.data) + offset;
    m_frame.resize(size_t(crop.width()) * crop.height() * 4);
    const bool swap = redFirst(m_format);
    for (int row = 0; row < crop.height(); ++row) {
        copyRow(m_frame.data() + size_t(row) * crop.width() * 4,
                base + size_t(crop.y() + row) * stride + size_t(crop.x()) * 4, crop.width(), swap);
    }
    m_frameRect = crop;
    m_frameTimeNs = renderTimeNs(buffer);
    ++m_sequence;
    ++m_updates;
    m_changed.notify_all();
}

void PipeWireStream::takePointer(const spa_buffer *buffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (updatePointer(buffer, m_pointer.get()))
        ++m_updates;
}

void PipeWireStream::Callbacks::stateChanged(void *data, pw_stream_state, pw_stream_state state, const char *error)
{
    auto *self = static_cast<PipeWireStream *>(data);
    if (state == PW_STREAM_STATE_STREAMING)
        self->m_loop->streaming = true;
    if (state == PW_STREAM_STATE_ERROR) {
        self->end(QStringLiteral("The screen stream failed: %1.")
                      .arg(error ? QString::fromUtf8(error) : QStringLiteral("unknown error")));
    } else if (state == PW_STREAM_STATE_UNCONNECTED && self->m_loop->streaming) {
        self->end(QStringLiteral("The screen stream was closed."));
    }
}

void PipeWireStream::Callbacks::coreError(void *data, uint32_t id, int, int res, const char *message)
{
    auto *self = static_cast<PipeWireStream *>(data);
    // Errors of single objects come through the stream's state; the core's
    // own mean the connection is gone.
    if (id != PW_ID_CORE)
        return;
    self->end(QStringLiteral("The connection to PipeWire was lost: %1.")
                  .arg(message ? QString::fromUtf8(message) : QString::fromLocal8Bit(std::strerror(-res))));
}

void PipeWireStream::end(const QString &reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended)
        return;
    m_ended = true;
    m_endReason = reason;
    m_changed.notify_all();
}

bool PipeWireStream::waitForFirstFrame(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto fresh = [this] { return m_sequence > 0 && m_frameTimeNs > m_freshAfterNs; };
    m_changed.wait_for(lock, timeout, [&] { return fresh() || m_ended; });
    return fresh();
}

void PipeWireStream::discardStaleFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_freshAfterNs = monotonicNowNs();
}

QSize PipeWireStream::bufferSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bufferSize;
}

void PipeWireStream::setCrop(const QRect &bufferRect)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_crop = bufferRect;
    if (m_sequence == 0 || bufferRect.isEmpty() || bufferRect == m_frameRect || !m_frameRect.contains(bufferRect))
        return;
    // Cut the frame we have, so a reader never sees the old area.
    const int rowBytes = bufferRect.width() * 4;
    for (int row = 0; row < bufferRect.height(); ++row) {
        const size_t from = (size_t(bufferRect.y() - m_frameRect.y() + row) * m_frameRect.width()
                             + size_t(bufferRect.x() - m_frameRect.x()))
            * 4;
        std::memmove(m_frame.data() + size_t(row) * rowBytes, m_frame.data() + from, size_t(rowBytes));
    }
    m_frame.resize(size_t(rowBytes) * bufferRect.height());
    m_frameRect = bufferRect;
}

bool PipeWireStream::copyNewest(uint8_t *dst, int dstStride, const QSize &size, uint64_t *sequence) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sequence == 0)
        return false;
    const int width = std::min(size.width(), m_frameRect.width());
    const int height = std::min(size.height(), m_frameRect.height());
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + size_t(row) * dstStride, m_frame.data() + size_t(row) * m_frameRect.width() * 4,
                    size_t(width) * 4);
    if (m_pointer->shown)
        blendPointer(dst, dstStride, QSize(width, height),
                     {m_pointer->topLeft() - m_frameRect.topLeft(), m_pointer->size, m_pointer->argb.data()});
    if (sequence)
        *sequence = m_updates;
    return true;
}

QImage PipeWireStream::newestImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sequence == 0)
        return {};
    const QSize size = m_frameRect.size();
    QImage image(size, QImage::Format_RGB32);
    for (int row = 0; row < size.height(); ++row) {
        uchar *line = image.scanLine(row);
        std::memcpy(line, m_frame.data() + size_t(row) * size.width() * 4, size_t(size.width()) * 4);
        // BGRx leaves the fourth byte undefined; RGB32 wants it opaque.
        for (int x = 0; x < size.width(); ++x)
            line[4 * x + 3] = 0xff;
    }
    return image;
}

bool PipeWireStream::hasEnded(QString *reason) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (reason)
        *reason = m_endReason;
    return m_ended;
}

} // namespace media
