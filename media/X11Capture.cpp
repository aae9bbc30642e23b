/*
 * Captures a rectangle of an X11 root window as 32-bit pixels through xcb. open connects to the
 * display, picks the screen named in the display name, and checks the area and the pixel format.
 * It then tries a MIT-SHM segment, falls back to GetImage over the socket when that cannot be
 * used, and notes whether XFixes can supply the pointer. Each grab fetches the picture, and the
 * pointer image if wanted, in one round trip. It blends the pointer into the pixels and leaves
 * m_pixels pointing at memory owned by the handles.
 */
#include "X11Capture.h"

#include "MediaErrors.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdlib>

namespace media {

namespace {

struct XcbDisconnect {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Replies and errors from xcb are malloc'ed and freed with free().
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Maps xcb's connection error codes to text for the failure messages; an unknown code is shown as
// its number.
QString connectionErrorText(int code)
{
    switch (code) {
    case XCB_CONN_ERROR:
        return QStringLiteral("the connection failed or was lost");
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return QStringLiteral("a required X extension is not supported");
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return QStringLiteral("out of memory");
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return QStringLiteral("a request was too long for the server");
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("the display name cannot be parsed");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("the display has no such screen");
    default:
        return QStringLiteral("error %1").arg(code);
    }
}

QString describeRect(const QRect &r)
{
    return QStringLiteral("%1x%2 at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

// One shared memory segment, attached to us and to the X server. The id is
// removed as soon as both sides are attached, so the kernel frees the memory
// when the last of them detaches or dies: nothing outlives a crash.
class ShmSegment
{
public:
    ShmSegment(xcb_connection_t *c, size_t bytes)
        : m_conn(c)
    {
        // The segment is private to this user. If shmget or shmat fails, m_id ends as -1, m_addr
        // stays null, and usable() reports false.
        m_id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_id < 0)
            return;
        void *addr = shmat(m_id, nullptr, 0);
        if (addr == reinterpret_cast<void *>(-1)) {
            shmctl(m_id, IPC_RMID, nullptr);
            m_id = -1;
            return;
        }
        m_addr = static_cast<uint8_t *>(addr);
        // The server attaches the same id, and the reply is checked synchronously. An error leaves
        // m_serverAttached false, but our own mapping stays attached until destruction.
        m_seg = xcb_generate_id(c);
        XcbReply<xcb_generic_error_t> err(
            xcb_request_check(c, xcb_shm_attach_checked(c, m_seg, uint32_t(m_id), 0)));
        m_serverAttached = !err;
        // Marking the id for removal after both attachments keeps them working. This runs whether
        // or not the server attached, so the id never lingers.
        shmctl(m_id, IPC_RMID, nullptr);
    }
    ~ShmSegment()
    {
        // The flush sends the detach request at once instead of leaving it in xcb's buffer.
        if (m_serverAttached) {
            xcb_shm_detach(m_conn, m_seg);
            xcb_flush(m_conn);
        }
        if (m_addr)
            shmdt(m_addr);
    }
    ShmSegment(const ShmSegment &) = delete;
    ShmSegment &operator=(const ShmSegment &) = delete;

    bool usable() const { return m_addr && m_serverAttached; }
    uint32_t seg() const { return m_seg; }
    uint8_t *data() const { return m_addr; }

private:
    xcb_connection_t *m_conn;
    int m_id = -1;
    uint8_t *m_addr = nullptr;
    uint32_t m_seg = 0;
    bool m_serverAttached = false;
};

struct X11Capture::Handles {
    XcbConnectionPtr conn;            // destroyed last
    std::unique_ptr<ShmSegment> shm;  // detached before the connection closes
    XcbReply<xcb_get_image_reply_t> image; // the fallback's last picture
    xcb_window_t root = 0;
    bool haveXfixes = false;
};

X11Capture::~X11Capture() = default;

bool X11Capture::usesSharedMemory() const { return m_h->shm != nullptr; }

// Every failure fills *failure and returns null. Missing shared memory or a missing XFixes is not
// a failure: the first only means the slower GetImage path, the second means no pointer.
std::unique_ptr<X11Capture> X11Capture::open(const QByteArray &displayName, const QRect &rect,
                                             bool drawPointer, Failure *failure)
{
    if (displayName.isEmpty()) {
        *failure = {AbstractGrabber::NoServerError,
                    QStringLiteral("There is no X11 display to record: DISPLAY is not set. "
                                   "Screen recording needs an X11 session.")};
        return nullptr;
    }
    std::unique_ptr<X11Capture> cap(new X11Capture);
    cap->m_h = std::make_unique<Handles>();
    cap->m_rect = rect;
    cap->m_drawPointer = drawPointer;

    int screenNumber = 0;
    // xcb_connect returns a connection object even on failure, which the error check catches.
    // screenNumber comes from the name, so ":0.1" gives 1.
    cap->m_h->conn.reset(xcb_connect(displayName.constData(), &screenNumber));
    if (int code = xcb_connection_has_error(cap->m_h->conn.get())) {
        *failure = {AbstractGrabber::NoServerError,
                    QStringLiteral("There is no X11 display to record: cannot connect to \"%1\" (%2).")
                        .arg(QString::fromLocal8Bit(displayName), connectionErrorText(code))};
        return nullptr;
    }
    xcb_connection_t *c = cap->m_h->conn.get();
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Walks the setup's screen list to that index; a number past the end leaves it.rem at zero.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        *failure = {AbstractGrabber::DeviceError,
                    QStringLiteral("The X11 display \"%1\" has no screen %2.")
                        .arg(QString::fromLocal8Bit(displayName)).arg(screenNumber)};
        return nullptr;
    }
    const xcb_screen_t *screen = it.data;
    cap->m_h->root = screen->root;

    // The area must be non-empty and lie fully inside the root window. For example, on a 1920x1080
    // screen, 100x100 at (1900, 0) is rejected because it reaches x = 2000.
    const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (rect.isEmpty()) {
        *failure = {AbstractGrabber::InvalidSettingsError,
                    QStringLiteral("The capture area %1 is empty: choose an area of at least one pixel.")
                        .arg(describeRect(rect))};
        return nullptr;
    }
    if (!rootRect.contains(rect)) {
        *failure = {AbstractGrabber::InvalidSettingsError,
                    QStringLiteral("The capture area %1 is not inside the screen (%2x%3).")
                        .arg(describeRect(rect)).arg(rootRect.width()).arg(rootRect.height())};
        return nullptr;
    }

    // Only 32 bits per pixel (depth 24 or 32) is read; that is every
    // current X server's true-colour layout.
    int bitsPerPixel = 0;
    // The last pixmap format with the root's depth wins. A depth with no listed format leaves 0,
    // which is then rejected.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth)
            bitsPerPixel = f.data->bits_per_pixel;
    }
    if (bitsPerPixel != 32) {
        *failure = {AbstractGrabber::DeviceError,
                    QStringLiteral("The X11 screen uses %1 bits per pixel (depth %2); only 32-bit "
                                   "true colour can be recorded.")
                        .arg(bitsPerPixel).arg(screen->root_depth)};
        return nullptr;
    }

    // The result is ignored: without shared memory, m_h->shm stays null and grab uses GetImage
    // instead.
    cap->setUpSharedMemory();

    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        XcbReply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        cap->m_h->haveXfixes = v && v->major_version >= 1;
    }
    return cap;
}

bool X11Capture::setUpSharedMemory()
{
    xcb_connection_t *c = m_h->conn.get();
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present)
        return false;
    XcbReply<xcb_shm_query_version_reply_t> v(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!v)
        return false;
    // One segment is sized for the whole area (stride() bytes per row times the height) and reused
    // by every grab.
    auto seg = std::make_unique<ShmSegment>(c, size_t(stride()) * size_t(m_rect.height()));
    // A segment the server cannot attach (another host, a container without
    // the IPC namespace) means GetImage over the socket instead.
    if (!seg->usable())
        return false;
    m_h->shm = std::move(seg);
    return true;
}

bool X11Capture::grab(Failure *failure)
{
    xcb_connection_t *c = m_h->conn.get();
    // Both requests go out before either reply is awaited: one round trip.
    xcb_xfixes_get_cursor_image_cookie_t cursorCookie = {};
    const bool wantPointer = m_drawPointer && m_h->haveXfixes;
    // The server writes the picture into the segment at offset 0 and the reply only confirms it;
    // the pixels are then read straight from our mapping.
    if (m_h->shm) {
        xcb_shm_get_image_cookie_t cookie = xcb_shm_get_image(
            c, m_h->root, int16_t(m_rect.x()), int16_t(m_rect.y()), uint16_t(m_rect.width()),
            uint16_t(m_rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_h->shm->seg(), 0);
        if (wantPointer)
            cursorCookie = xcb_xfixes_get_cursor_image(c);
        xcb_generic_error_t *rawErr = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, &rawErr));
        XcbReply<xcb_generic_error_t> err(rawErr);
        // When the picture fails, the pending cursor reply is discarded so that xcb does not keep
        // it waiting.
        if (!reply) {
            if (wantPointer)
                xcb_discard_reply(c, cursorCookie.sequence);
            goto failed;
        }
        m_pixels = m_h->shm->data();
    } else {
        xcb_get_image_cookie_t cookie = xcb_get_image(
            c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_h->root, int16_t(m_rect.x()), int16_t(m_rect.y()),
            uint16_t(m_rect.width()), uint16_t(m_rect.height()), ~0u);
        if (wantPointer)
            cursorCookie = xcb_xfixes_get_cursor_image(c);
        xcb_generic_error_t *rawErr = nullptr;
        // The fallback keeps the reply alive in Handles because m_pixels points into it. Each grab
        // replaces the previous reply, so earlier pixels become invalid.
        m_h->image.reset(xcb_get_image_reply(c, cookie, &rawErr));
        XcbReply<xcb_generic_error_t> err(rawErr);
        // A reply shorter than stride times height would leave rows unread, so it also counts as a
        // failure.
        if (!m_h->image
            || xcb_get_image_data_length(m_h->image.get()) < stride() * m_rect.height()) {
            if (wantPointer)
                xcb_discard_reply(c, cursorCookie.sequence);
            goto failed;
        }
        m_pixels = xcb_get_image_data(m_h->image.get());
    }
    if (wantPointer) {
        XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
            xcb_xfixes_get_cursor_image_reply(c, cursorCookie, nullptr));
        // A missing cursor reply is not a failure; the picture is simply returned without the
        // pointer.
        if (cursor) {
            const uint32_t *src = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
            // Pointer position minus its hot spot, in the area's coordinates.
            const int left = cursor->x - cursor->xhot - m_rect.x();
            const int top = cursor->y - cursor->yhot - m_rect.y();
            const int w = m_rect.width(), h = m_rect.height();
            // Both loops skip any part of the cursor above or left of the area and stop at the
            // area's right and bottom edges. For example, left = -3 makes x start at 3.
            for (int y = qMax(0, -top); y < cursor->height && top + y < h; ++y) {
                uint32_t *row = reinterpret_cast<uint32_t *>(m_pixels + size_t(top + y) * stride());
                for (int x = qMax(0, -left); x < cursor->width && left + x < w; ++x) {
                    // Premultiplied ARGB over the picture's BGRX (same word order).
                    const uint32_t s = src[y * cursor->width + x];
                    // Alpha 0 leaves the pixel unchanged. Alpha 255 copies the cursor word whole,
                    // alpha byte included.
                    const uint32_t a = s >> 24;
                    if (a == 0)
                        continue;
                    uint32_t &d = row[left + x];
                    if (a == 255) {
                        d = s;
                        continue;
                    }
                    const uint32_t inv = 255 - a;
                    uint32_t out = 0;
                    // Only the three colour bytes are blended, so the top byte of out stays 0.
                    // Because cursor colours are premultiplied, each channel is the source plus
                    // the destination times (255 - a) / 255, rounded. For example, a = 128, sc =
                    // 100, dc = 200 gives 100 + (200*127+127)/255 = 100 + 100 = 200.
                    for (int shift = 0; shift < 24; shift += 8) {
                        const uint32_t sc = (s >> shift) & 0xff;
                        const uint32_t dc = (d >> shift) & 0xff;
                        out |= qMin<uint32_t>(255, sc + (dc * inv + 127) / 255) << shift;
                    }
                    d = out;
                }
            }
        }
    }
    return true;

failed:
    // A broken connection gets its own message naming the xcb error. Any other failed request is
    // reported as the area having become unreadable.
    if (int code = xcb_connection_has_error(c)) {
        *failure = {AbstractGrabber::ReadError,
                    QStringLiteral("The X11 display was lost while recording (%1).").arg(connectionErrorText(code))};
    } else {
        *failure = {AbstractGrabber::ReadError,
                    QStringLiteral("The screen area %1 can no longer be read; the screen size may have changed.")
                        .arg(describeRect(m_rect))};
    }
    return false;
}

} // namespace media
