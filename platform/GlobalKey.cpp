#include "GlobalKey.h"

#include "XcbHandles.h"

#include <QCoreApplication>

#include <utility>

namespace {

// Where the program's key codes meet the X keyboard map: Windows virtual-key
// code to X keysym.
const std::pair<quint32, xcb_keysym_t> keysymTable[] = {
    {GlobalKey::printScreen, 0xff61}, // XK_Print
};
constexpr xcb_keysym_t numLockKeysym = 0xff7f; // XK_Num_Lock

xcb_keysym_t keysymFor(quint32 virtualKey)
{
    for (const auto& [code, keysym] : keysymTable)
        if (code == virtualKey)
            return keysym;
    return 0;
}

// Every key code that produces `keysym` in any column of the keyboard map.
QVector<uint8_t> keycodesFor(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto cookie = xcb_get_keyboard_mapping(connection, uint8_t(first), uint8_t(count));
    XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(connection, cookie, nullptr));
    QVector<uint8_t> found;
    if (!reply || reply->keysyms_per_keycode == 0)
        return found;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    const int perKeycode = reply->keysyms_per_keycode;
    for (int i = 0; i < total; ++i) {
        const auto keycode = uint8_t(first + i / perKeycode);
        if (keysyms[i] == keysym && !found.contains(keycode))
            found.append(keycode);
    }
    return found;
}

// The modifier bit that Num Lock sets (Mod2 on most keyboards), or 0.
uint16_t numLockMask(xcb_connection_t* connection)
{
    const QVector<uint8_t> numLockKeys = keycodesFor(connection, numLockKeysym);
    const auto cookie = xcb_get_modifier_mapping(connection);
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(xcb_get_modifier_mapping_reply(connection, cookie, nullptr));
    if (!reply)
        return 0;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < perModifier; ++k)
            if (keys[modifier * perModifier + k] != 0 && numLockKeys.contains(keys[modifier * perModifier + k]))
                return uint16_t(1u << modifier);
    return 0;
}

} // namespace

GlobalKey::GlobalKey(quint32 virtualKey, QObject* parent)
    : QObject(parent)
    , virtualKey(virtualKey)
{
    result = grab();
    if (result == Grabbed)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalKey::~GlobalKey()
{
    if (result == Grabbed) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        release();
    }
}

// Runs once at start-up; the replies it waits for come from the local X
// server within a round trip.
GlobalKey::GrabResult GlobalKey::grab()
{
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection)
        return NoX11;
    root = rootWindow(connection);
    const xcb_keysym_t keysym = keysymFor(virtualKey);
    keycodes = keysym ? keycodesFor(connection, keysym) : QVector<uint8_t>();
    if (root == XCB_NONE || keycodes.isEmpty())
        return UnknownKey;

    // A passive grab matches the modifier state exactly, so Caps Lock and
    // Num Lock being on must be grabbed as combinations of their own.
    const uint16_t numLock = numLockMask(connection);
    modifierSets = {0, XCB_MOD_MASK_LOCK};
    if (numLock != 0)
        modifierSets += {numLock, uint16_t(numLock | XCB_MOD_MASK_LOCK)};

    QVector<xcb_void_cookie_t> cookies;
    for (uint8_t keycode : keycodes)
        for (uint16_t modifiers : modifierSets)
            cookies.append(xcb_grab_key_checked(connection, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        refused = refused || error;
    }
    if (refused) {
        // Only our own grabs are released; the other client keeps its key.
        release();
        return TakenByOtherClient;
    }
    return Grabbed;
}

void GlobalKey::release()
{
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection)
        return;
    for (uint8_t keycode : keycodes)
        for (uint16_t modifiers : modifierSets)
            xcb_ungrab_key(connection, keycode, root, modifiers);
    xcb_flush(connection);
}

bool GlobalKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (key->event != root || !keycodes.contains(key->detail))
        return false;
    // Reported from the event loop rather than from inside Qt's event
    // dispatch, so a receiver may open windows at once.
    if (type == XCB_KEY_PRESS)
        QMetaObject::invokeMethod(
            this, [this] { emit pressed(virtualKey); }, Qt::QueuedConnection);
    return true;
}
