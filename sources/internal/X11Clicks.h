#pragma once

#include "ClickRings.h"
#include "EngineError.h"
#include "XcbHandles.h"

#include <QByteArray>
#include <QPoint>
#include <QVector>

#include <mutex>
#include <optional>
#include <thread>

namespace media {

// The presses of the pointer's left and right buttons anywhere on an X11
// screen, whichever window they go to. Listens to XInput 2's raw events on
// the root window over a connection of its own: nothing is grabbed, no
// window gets or loses the focus, and the capture's connection keeps its
// events to itself.
//
// A thread of its own waits for the presses and stamps each the moment it
// comes, with where the pointer is then (raw events carry no position): a
// press made while the recording is paused is old by the time the capture
// asks, and shows no ring after the pause.
class X11Clicks
{
public:
    struct Press {
        qint64 atMs; // on clockMs()
        QPoint at; // in the root window's coordinates
        ClickRings::Button button;
    };

    X11Clicks() = default;
    ~X11Clicks();
    X11Clicks(const X11Clicks &) = delete;
    X11Clicks &operator=(const X11Clicks &) = delete;

    // Connects to `displayName` and starts listening; false, with the
    // reason, where the server cannot tell presses (no XInput 2.1).
    bool open(const QByteArray &displayName, EngineError *error);
    // The presses since the previous call. False when the display was lost.
    bool take(QVector<Press> *presses, EngineError *error);

    // The monotonic clock presses are stamped with, in milliseconds.
    static qint64 clockMs();

private:
    bool connect(const QByteArray &displayName, EngineError *error);
    bool listen(EngineError *error);
    void waitForPresses();
    // Every event queued on the connection; false once it is broken.
    bool readEvents();
    std::optional<QPoint> pointerPosition() const;

    XcbConnectionPtr m_conn;
    xcb_window_t m_root = 0;
    uint8_t m_opcode = 0; // XInput's major opcode, which marks its events
    UniqueFd m_stop; // an eventfd: written once to end the thread
    std::thread m_thread;
    std::mutex m_mutex; // guards what follows, filled by the thread
    QVector<Press> m_presses;
    int m_lostCode = 0; // xcb's reason once the connection broke
};

} // namespace media
