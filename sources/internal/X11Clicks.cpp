/*
 * Collects left and right button presses from XInput 2.1 raw events, using its own X connection
 * and a background thread. open() connects, selects raw presses on the root window, creates an
 * eventfd and starts the thread. The thread drains events, stamps each press with the steady clock
 * and the pointer's root position, and queues it under a mutex. take() hands over the queue, or
 * reports a lost connection. The destructor wakes the thread through the eventfd and joins it.
 */
#include "X11Clicks.h"

#include <xcb/xinput.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

namespace media {

namespace {

// X's own numbering: 1 is the left button, 3 the right; 2 is the middle,
// 4 to 7 the wheel's steps, none of which are clicks to show.
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 3;

EngineError noClicksError(const QString &why)
{
    return {EngineError::Device,
            QStringLiteral("Clicks cannot be shown in this recording: %1. Turn off \"Show clicks\" to record "
                           "without them.")
                .arg(why)};
}

} // namespace

// Uses the steady clock, so press times and the ages passed to advance() share one monotonic scale
// that wall-clock changes cannot shift.
qint64 X11Clicks::clockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

X11Clicks::~X11Clicks()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        // An eventfd write of 8 bytes cannot fall short; should it fail the
        // thread would never end, so the process is better ended loudly.
        if (::write(m_stop.get(), &one, sizeof one) != ssize_t(sizeof one))
            std::terminate();
        m_thread.join();
    }
}

bool X11Clicks::open(const QByteArray &displayName, EngineError *error)
{
    if (!connect(displayName, error) || !listen(error))
        return false;
    // The thread's poll waits on this descriptor beside the X socket, and the destructor's write
    // wakes it.
    m_stop = UniqueFd(eventfd(0, EFD_CLOEXEC));
    if (m_stop.get() < 0) {
        *error = noClicksError(QStringLiteral("no event descriptor (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    // The thread starts last, so a failure in any earlier step leaves no thread for the destructor
    // to join.
    m_thread = std::thread([this] { waitForPresses(); });
    return true;
}

bool X11Clicks::connect(const QByteArray &displayName, EngineError *error)
{
    int screenNumber = 0;
    m_conn.reset(xcb_connect(displayName.constData(), &screenNumber));
    if (int code = xcb_connection_has_error(m_conn.get())) {
        *error = noClicksError(QStringLiteral("cannot connect to the X11 display \"%1\" (%2)")
                                   .arg(QString::fromLocal8Bit(displayName), connectionErrorText(code)));
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn.get()));
    // screenNumber comes from the display name: ":0.1" gives 1, so the roots iterator is advanced
    // one step.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        *error = noClicksError(QStringLiteral("the X11 display has no screen %1").arg(screenNumber));
        return false;
    }
    m_root = it.data->root;
    return true;
}

bool X11Clicks::listen(EngineError *error)
{
    xcb_connection_t *c = m_conn.get();
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_input_id);
    // Raw events reach a client that grabs nothing from XInput 2.1 on.
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        ext && ext->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 1), nullptr)
                            : nullptr);
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
        *error = noClicksError(QStringLiteral("the X server does not offer XInput 2.1"));
        return false;
    }
    // Kept so that readEvents can tell this extension's generic events apart from others.
    m_opcode = ext->major_opcode;
    // The request reads the mask header followed directly by its bits. Mask length 1 in the header
    // means one 32-bit word of bits.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    XcbReply<xcb_generic_error_t> failed(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, m_root, 1, &mask.head)));
    if (failed) {
        *error =
            noClicksError(QStringLiteral("the X server refused to report them (error %1)").arg(failed->error_code));
        return false;
    }
    return true;
}

void X11Clicks::waitForPresses()
{
    // fds[0] is the X socket and fds[1] the stop eventfd. Once written, the eventfd stays
    // readable, so the loop ends on the next pass.
    pollfd fds[2] = {{xcb_get_file_descriptor(m_conn.get()), POLLIN, 0}, {m_stop.get(), POLLIN, 0}};
    for (;;) {
        // xcb may hold events read along with the replies above: take them
        // before sleeping on the socket.
        if (!readEvents())
            return;
        // An interrupted poll simply loops again. Any other poll error ends the thread without
        // setting m_lostCode.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
    }
}

bool X11Clicks::readEvents()
{
    xcb_connection_t *c = m_conn.get();
    QVector<ClickRings::Button> buttons;
    const qint64 nowMs = clockMs();
    while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
        XcbReply<xcb_generic_event_t> event(raw);
        // The 0x80 bit only marks an event sent by another client. Masking it keeps such events in
        // the check.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            continue;
        const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(raw);
        if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            continue;
        const uint32_t detail = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(raw)->detail;
        if (detail == kLeftButton || detail == kRightButton)
            buttons.push_back(detail == kLeftButton ? ClickRings::Button::Left : ClickRings::Button::Right);
    }
    // Off this screen (on another screen of the display) is nowhere in the area.
    const std::optional<QPoint> at = buttons.isEmpty() ? std::nullopt : pointerPosition();
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (at) {
        for (ClickRings::Button button : buttons)
            m_presses.push_back({nowMs, *at, button});
    }
    // Stored under the lock so that take() on the grabbing thread sees a broken connection, while
    // the false return ends this thread.
    m_lostCode = xcb_connection_has_error(c);
    return m_lostCode == 0;
}

bool X11Clicks::take(QVector<Press> *presses, EngineError *error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lostCode) {
        *error = {
            EngineError::Read,
            QStringLiteral("The X11 display was lost while recording (%1).").arg(connectionErrorText(m_lostCode))};
        return false;
    }
    // After the swap, the caller's old contents sit in m_presses and are cleared, so the caller
    // receives only the presses queued since the last take.
    presses->swap(m_presses);
    m_presses.clear();
    return true;
}

std::optional<QPoint> X11Clicks::pointerPosition() const
{
    xcb_connection_t *c = m_conn.get();
    XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, m_root), nullptr));
    if (!pointer || !pointer->same_screen)
        return std::nullopt;
    return QPoint(pointer->root_x, pointer->root_y);
}

} // namespace media
