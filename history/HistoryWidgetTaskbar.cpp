// Keeps the history window out of taskbars and pagers on X11. It is a small
// helper next to the tray, not an application window, but a tool window
// still gets a taskbar button from panels that list utility windows (tint2
// does), so the window asks for it explicitly through its _NET_WM_STATE.
#include "HistoryWidget.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies allocated with malloc.
struct FreeDeleter
{
    void operator()(void* reply) const { std::free(reply); }
};
template<typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void HistoryWidget::leaveOutOfTaskbar()
{
    // Elsewhere the window system's own rules for tool windows apply. (The
    // offscreen platform offers the X11 interface too, without a connection.)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto window = xcb_window_t(winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE)
        return;

    // The window is not mapped yet: the states written now are the ones the
    // window manager reads when it maps it, and Qt adds its own to them. The
    // manager clears them when the window is hidden, hence every show.
    const XcbReply<xcb_get_property_reply_t> current(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    const xcb_atom_t* present = nullptr;
    int presentCount = 0;
    if (current && current->format == 32 && current->type == XCB_ATOM_ATOM) {
        present = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        presentCount = xcb_get_property_value_length(current.get()) / int(sizeof(xcb_atom_t));
    }
    for (xcb_atom_t atom : wanted) {
        if (atom == XCB_ATOM_NONE || std::find(present, present + presentCount, atom) != present + presentCount)
            continue;
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 1, &atom);
    }
    xcb_flush(connection);
}
