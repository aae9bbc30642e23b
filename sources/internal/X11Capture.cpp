#include "X11Capture.h"

#include "ClickRings.h"
#include "PointerBlend.h"
#include "ScreenRows.h"
#include "X11Clicks.h"
#include "XcbHandles.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace media {

// One shared memory segment, attached to us and to the X server. The id is
// removed as soon as both sides are attached, so the kernel frees the memory
// when the last of them detaches or dies: nothing outlives a crash.
class ShmSegment
{
public:
    ShmSegment(xcb_connection_t *c, size_t bytes)
        : m_conn(c)
    {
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
        m_seg = xcb_generate_id(c);
        XcbReply<xcb_generic_error_t> err(xcb_request_check(c, xcb_shm_attach_checked(c, m_seg, uint32_t(m_id), 0)));
        m_serverAttached = !err;
        shmctl(m_id, IPC_RMID, nullptr);
    }
    ~ShmSegment()
    {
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

struct X11Capture::Pointer {
    bool visible = false;
    QRect rect; // where it is drawn, in the area's coordinates (may reach outside)
    uint32_t serial = 0;
    std::vector<uint32_t> image;

    bool sameAs(const Pointer &o) const { return visible == o.visible && rect == o.rect && serial == o.serial; }
};

// The DAMAGE object and the region it is emptied into live on the server and
// go with the connection; nothing to free on our side.
struct X11Capture::Handles {
    XcbConnectionPtr conn; // destroyed last
    std::unique_ptr<ShmSegment> shm; // detached before the connection closes
    std::vector<uint8_t> picture; // the fallback's copy of the area
    xcb_window_t root = 0;
    bool haveXfixes = false;
    uint32_t damage = 0; // 0: no DAMAGE, fetch everything
    uint32_t damageRegion = 0;
    Pointer pointer; // as last drawn into the picture
    // Both set when clicks are shown.
    std::unique_ptr<X11Clicks> clicks;
    std::unique_ptr<ClickRings> rings;
};

X11Capture::X11Capture(const QByteArray &displayName, bool drawPointer, bool drawClicks)
    : m_h(new Handles)
    , m_displayName(displayName)
    , m_drawPointer(drawPointer)
    , m_drawClicks(drawClicks)
{
}

X11Capture::~X11Capture() = default;

bool X11Capture::tracksDamage() const { return m_h->damage != 0; }

bool X11Capture::connect(EngineError *error)
{
    if (m_displayName.isEmpty()) {
        *error = {EngineError::NoServer,
                  QStringLiteral("There is no X11 display to record: DISPLAY is not set. "
                                 "Screen recording needs an X11 session.")};
        return false;
    }
    int screenNumber = 0;
    m_h->conn.reset(xcb_connect(m_displayName.constData(), &screenNumber));
    if (int code = xcb_connection_has_error(m_h->conn.get())) {
        *error = {EngineError::NoServer,
                  QStringLiteral("There is no X11 display to record: cannot connect to \"%1\" (%2).")
                      .arg(QString::fromLocal8Bit(m_displayName), connectionErrorText(code))};
        return false;
    }
    xcb_connection_t *c = m_h->conn.get();
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        *error = {EngineError::Device,
                  QStringLiteral("The X11 display \"%1\" has no screen %2.")
                      .arg(QString::fromLocal8Bit(m_displayName))
                      .arg(screenNumber)};
        return false;
    }
    const xcb_screen_t *screen = it.data;
    m_h->root = screen->root;

    const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (!rootRect.contains(m_rect)) {
        *error = {EngineError::InvalidSettings,
                  QStringLiteral("The capture area %1 is not inside the screen (%2x%3).")
                      .arg(describeArea(m_rect))
                      .arg(rootRect.width())
                      .arg(rootRect.height())};
        return false;
    }

    // Only 32 bits per pixel (depth 24 or 32) is read; that is every
    // current X server's true-colour layout.
    int bitsPerPixel = 0;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth)
            bitsPerPixel = f.data->bits_per_pixel;
    }
    if (bitsPerPixel != 32) {
        *error = {EngineError::Device,
                  QStringLiteral("The X11 screen uses %1 bits per pixel (depth %2); only 32-bit "
                                 "true colour can be recorded.")
                      .arg(bitsPerPixel)
                      .arg(screen->root_depth)};
        return false;
    }
    return true;
}

bool X11Capture::open(const QRect &rect, EngineError *error)
{
    m_rect = rect;
    m_firstGrab = true;
    m_h = std::make_unique<Handles>();
    if (!connect(error))
        return false;
    if (m_drawClicks) {
        m_h->clicks = std::make_unique<X11Clicks>();
        if (!m_h->clicks->open(m_displayName, error))
            return false;
        m_h->rings = std::make_unique<ClickRings>(m_rect.size());
    }
    xcb_connection_t *c = m_h->conn.get();
    if (setUpSharedMemory()) {
        m_pixels = m_h->shm->data();
    } else {
        m_h->picture.assign(size_t(stride()) * size_t(m_rect.height()), 0);
        m_pixels = m_h->picture.data();
    }
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    int xfixesMajor = 0;
    if (xfixes && xfixes->present) {
        XcbReply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        xfixesMajor = v ? int(v->major_version) : 0;
    }
    m_h->haveXfixes = xfixesMajor >= 1;
    // DAMAGE hands its parts over as an XFixes region (version 2 and up).
    if (xfixesMajor >= 2)
        setUpDamage();
    return true;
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
    auto seg = std::make_unique<ShmSegment>(c, size_t(stride()) * size_t(m_rect.height()));
    // A segment the server cannot attach (another host, a container without
    // the IPC namespace) means GetImage over the socket instead.
    if (!seg->usable())
        return false;
    m_h->shm = std::move(seg);
    return true;
}

void X11Capture::setUpDamage()
{
    xcb_connection_t *c = m_h->conn.get();
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present)
        return;
    XcbReply<xcb_damage_query_version_reply_t> v(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!v || (v->major_version < 1 || (v->major_version == 1 && v->minor_version < 1)))
        return;
    const uint32_t region = xcb_generate_id(c);
    const uint32_t damage = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> regionError(
        xcb_request_check(c, xcb_xfixes_create_region_checked(c, region, 0, nullptr)));
    // Non-empty level: the server sends one event when the first part gets
    // drawn to, not one per drawing; the parts are collected at each grab.
    XcbReply<xcb_generic_error_t> damageError(
        xcb_request_check(c, xcb_damage_create_checked(c, damage, m_h->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)));
    if (regionError || damageError)
        return;
    m_h->damageRegion = region;
    m_h->damage = damage;
}

bool X11Capture::takeDamage(QVector<QRect> *rects)
{
    if (!m_h->damage)
        return false;
    xcb_connection_t *c = m_h->conn.get();
    // The events only say that something was drawn; the parts themselves
    // are collected below at every grab, which leaves no window between an
    // event and its grab. A protocol error means the reports cannot be
    // trusted from here on.
    bool broken = false;
    while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
        XcbReply<xcb_generic_event_t> event(raw);
        broken = broken || event->response_type == 0;
    }
    // Emptied first, fetched after: whatever is drawn after the subtraction
    // is reported at the next grab, whatever before is in the parts.
    xcb_damage_subtract(c, m_h->damage, XCB_NONE, m_h->damageRegion);
    XcbReply<xcb_xfixes_fetch_region_reply_t> region(
        xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_h->damageRegion), nullptr));
    if (broken || !region) {
        m_h->damage = 0;
        return false;
    }
    const xcb_rectangle_t *r = xcb_xfixes_fetch_region_rectangles(region.get());
    const int n = xcb_xfixes_fetch_region_rectangles_length(region.get());
    rects->clear();
    for (int i = 0; i < n; ++i) {
        const QRect part = QRect(r[i].x, r[i].y, r[i].width, r[i].height) & m_rect;
        if (!part.isEmpty())
            rects->push_back(part.translated(-m_rect.topLeft()));
    }
    return true;
}

bool X11Capture::fetchBands(const QVector<QRect> &bands)
{
    xcb_connection_t *c = m_h->conn.get();
    const int16_t x = int16_t(m_rect.x());
    const uint16_t w = uint16_t(m_rect.width());
    // Every request goes out before the first reply is awaited: one round
    // trip however many bands there are.
    if (m_h->shm) {
        std::vector<xcb_shm_get_image_cookie_t> cookies;
        for (const QRect &b : bands) {
            cookies.push_back(xcb_shm_get_image(c, m_h->root, x, int16_t(m_rect.y() + b.top()), w, uint16_t(b.height()),
                                                ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_h->shm->seg(),
                                                uint32_t(b.top() * stride())));
        }
        bool ok = true;
        for (const auto &cookie : cookies) {
            xcb_generic_error_t *rawErr = nullptr;
            XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, &rawErr));
            XcbReply<xcb_generic_error_t> err(rawErr);
            ok = ok && reply;
        }
        return ok;
    }
    std::vector<xcb_get_image_cookie_t> cookies;
    for (const QRect &b : bands) {
        cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_h->root, x, int16_t(m_rect.y() + b.top()), w,
                                        uint16_t(b.height()), ~0u));
    }
    bool ok = true;
    for (size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t *rawErr = nullptr;
        XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(c, cookies[i], &rawErr));
        XcbReply<xcb_generic_error_t> err(rawErr);
        const size_t bytes = size_t(stride()) * size_t(bands[int(i)].height());
        if (!image || size_t(xcb_get_image_data_length(image.get())) < bytes) {
            ok = false;
            continue;
        }
        std::memcpy(m_pixels + size_t(bands[int(i)].top()) * size_t(stride()), xcb_get_image_data(image.get()), bytes);
    }
    return ok;
}

bool X11Capture::takeClickRings(QVector<QRect> *parts, QVector<ClickRing> *rings, EngineError *error)
{
    if (!m_h->clicks)
        return true;
    QVector<X11Clicks::Press> presses;
    if (!m_h->clicks->take(&presses, error))
        return false;
    for (const X11Clicks::Press &press : presses)
        m_h->rings->press(press.atMs, press.at - m_rect.topLeft(), press.button);
    // Where rings were and are: read again from the server, so that none is
    // ever left behind in the kept picture, and drawn over afresh.
    QVector<QRect> ringParts;
    *rings = m_h->rings->advance(X11Clicks::clockMs(), &ringParts);
    *parts += ringParts;
    return true;
}

bool X11Capture::grab(ScreenChange *change, EngineError *error)
{
    xcb_connection_t *c = m_h->conn.get();
    const bool wantPointer = m_drawPointer && m_h->haveXfixes;
    xcb_xfixes_get_cursor_image_cookie_t cursorCookie = {};
    if (wantPointer)
        cursorCookie = xcb_xfixes_get_cursor_image(c);

    const QRect whole(QPoint(0, 0), m_rect.size());
    QVector<QRect> parts;
    const bool known = takeDamage(&parts) && !m_firstGrab;
    if (!known)
        parts = {whole};

    // The pointer is ours to draw: where it moved or changed shape, both
    // its old and its new place are new pictures.
    Pointer now;
    if (wantPointer) {
        XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
            xcb_xfixes_get_cursor_image_reply(c, cursorCookie, nullptr));
        if (cursor) {
            now.visible = true;
            now.rect = QRect(cursor->x - cursor->xhot - m_rect.x(), cursor->y - cursor->yhot - m_rect.y(),
                             cursor->width, cursor->height);
            now.serial = cursor->cursor_serial;
            const uint32_t *src = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
            now.image.assign(src, src + size_t(cursor->width) * size_t(cursor->height));
            now.visible = !(now.rect & whole).isEmpty();
        }
    }
    QVector<ClickRing> rings;
    if (!takeClickRings(&parts, &rings, error))
        return false;
    Pointer &drawn = m_h->pointer;
    if (!now.sameAs(drawn)) {
        if (drawn.visible)
            parts.push_back(drawn.rect);
        if (now.visible)
            parts.push_back(now.rect);
    }
    QVector<QRect> bands = rowBands(parts, m_rect.size());
    // Fetching rows under the pointer wipes it there: it is drawn again
    // over all of its rows, never twice over the same pixels.
    if (now.visible && bandsMeetRows(bands, now.rect)) {
        parts.push_back(now.rect);
        bands = rowBands(parts, m_rect.size());
    }
    if (!bands.isEmpty() && !fetchBands(bands)) {
        *error = lostError();
        return false;
    }
    for (const ClickRing &ring : rings)
        drawClickRing(m_pixels, stride(), m_rect.size(), ring);
    if (now.visible && bandsMeetRows(bands, now.rect))
        blendPointer(m_pixels, stride(), m_rect.size(), {now.rect.topLeft(), now.rect.size(), now.image.data()});
    drawn = std::move(now);
    m_firstGrab = false;
    if (known)
        *change = {false, bands};
    else
        *change = ScreenChange::everything();
    return true;
}

EngineError X11Capture::lostError() const
{
    if (int code = xcb_connection_has_error(m_h->conn.get())) {
        return {EngineError::Read,
                QStringLiteral("The X11 display was lost while recording (%1).").arg(connectionErrorText(code))};
    }
    return {EngineError::Read,
            QStringLiteral("The screen area %1 can no longer be read; the screen size may have changed.")
                .arg(describeArea(m_rect))};
}

} // namespace media
