#include "FloatingWindow.h"

#include "XcbHandles.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QVector>
#include <QWidget>

namespace {

struct StateAtoms {
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t skipPager = XCB_ATOM_NONE;
};

const StateAtoms& stateAtoms(xcb_connection_t* connection)
{
    static const StateAtoms atoms {internAtom(connection, "_NET_WM_STATE"),
                                   internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                   internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    return atoms;
}

// Adds the skip-taskbar and skip-pager states to a window that is about to be
// mapped. The window manager reads _NET_WM_STATE when it starts managing the
// window and erases it when the window is withdrawn, so this runs before
// every map. Qt merges its own states (above, full screen) into what it finds
// on the window, so both survive.
void addSkipStates(xcb_window_t window)
{
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection || window == XCB_NONE)
        return;
    const StateAtoms& atoms = stateAtoms(connection);
    if (atoms.state == XCB_ATOM_NONE || atoms.skipTaskbar == XCB_ATOM_NONE || atoms.skipPager == XCB_ATOM_NONE)
        return;

    QVector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, atoms.state, XCB_ATOM_ATOM, 0, 1024);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* existing = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        states = QVector<xcb_atom_t>(existing, existing + count);
    }
    for (xcb_atom_t wanted : {atoms.skipTaskbar, atoms.skipPager})
        if (!states.contains(wanted))
            states.append(wanted);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.constData());
    xcb_flush(connection);
}

// QWidget sends the show event before it maps the native window.
class SkipStatesOnShow : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->testAttribute(Qt::WA_WState_Created))
                addSkipStates(xcb_window_t(widget->winId()));
        }
        return false;
    }
};

} // namespace

void FloatingWindow::setUp(QWidget* window)
{
    const Qt::WindowFlags others = window->windowFlags() & ~Qt::WindowType_Mask;
    window->setWindowFlags(others | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->installEventFilter(new SkipStatesOnShow(window));
}

void FloatingWindow::leaveOutOfTaskbar(QWidget* window) { window->installEventFilter(new SkipStatesOnShow(window)); }

void FloatingWindow::setAside(QWidget* window, QWidget* content, bool aside)
{
    content->setVisible(!aside);
    // An empty mask means no mask at all; one pixel in the corner is as good
    // as no input.
    if (aside)
        window->setMask(QRegion(0, 0, 1, 1));
    else
        window->clearMask();
}

bool FloatingWindow::onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
