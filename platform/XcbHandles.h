#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Qt's own connection to the X server, or null when the program runs on
// another platform. Requests made on it from the GUI thread are ordinary
// requests of this client; the connection itself belongs to Qt.
xcb_connection_t* qtXcbConnection();

// The root window of the connection's first screen, or XCB_NONE.
xcb_window_t rootWindow(xcb_connection_t* connection);

// Looks up an atom by name (one round trip); XCB_ATOM_NONE when it fails.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// Replies and errors from xcb are malloc'ed and released with free().
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;
