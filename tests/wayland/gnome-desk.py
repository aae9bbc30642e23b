#!/usr/bin/python3
"""The hands and eyes of a test in the private GNOME session (with-gnome.sh).

  gnome-desk.py serve SOCKET    opens a RemoteDesktop session of mutter with a
                                linked ScreenCast of the whole monitor (pointer
                                drawn in), keeps the newest frame and answers
                                one command per connection on SOCKET.
  gnome-desk.py SOCKET COMMAND  sends one command, prints the answer; exit 0
                                when it starts with "ok".

Commands: ready | shot PATH | pixel X Y | frames | move X Y | down [BUTTON] |
up [BUTTON] | click X Y [left|right] | drag X1 Y1 X2 Y2 | key KEYSYM (a name
below or 0x hex) | type TEXT (ASCII letters, digits, space).

Input goes through mutter itself, as from a real device: no portal and no
dialog are involved, and focus and the clipboard behave as for a user.
"""
import os
import socket
import sys
import time


def client(path, words):
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(30)
        s.connect(path)
        s.sendall((' '.join(words) + '\n').encode())
        data = b''
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    print(data.decode().rstrip())
    sys.exit(0 if data.startswith(b'ok') else 1)


if len(sys.argv) > 2 and sys.argv[1] != 'serve':
    client(sys.argv[1], sys.argv[2:])

import dbus  # noqa: E402  (the server part only)
import dbus.mainloop.glib  # noqa: E402
import gi  # noqa: E402
gi.require_version('Gst', '1.0')
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GLib, Gst, GdkPixbuf  # noqa: E402

KEYSYMS = {'Escape': 0xff1b, 'Return': 0xff0d, 'Tab': 0xff09, 'Shift': 0xffe1, 'Control': 0xffe3,
           'Down': 0xff54, 'Up': 0xff52, 'Left': 0xff51, 'Right': 0xff53, 'space': 0x20}
BUTTONS = {'left': 0x110, 'right': 0x111, 'middle': 0x112}
# Pauses between the steps of a gesture: long enough for a toolkit to see
# separate events, short enough for tests.
STEP_S = 0.05
DRAG_STEPS = 20

Gst.init(None)
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
M = 'org.gnome.Mutter.'
rdObject = bus.get_object(M + 'RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop')
rdPath = dbus.Interface(rdObject, M + 'RemoteDesktop').CreateSession()
rdSession = dbus.Interface(bus.get_object(M + 'RemoteDesktop', rdPath), M + 'RemoteDesktop.Session')
rdId = bus.get_object(M + 'RemoteDesktop', rdPath).Get(M + 'RemoteDesktop.Session', 'SessionId',
                                                      dbus_interface='org.freedesktop.DBus.Properties')
scObject = bus.get_object(M + 'ScreenCast', '/org/gnome/Mutter/ScreenCast')
scPath = dbus.Interface(scObject, M + 'ScreenCast').CreateSession(
    dbus.Dictionary({'remote-desktop-session-id': rdId}, signature='sv'))
scSession = dbus.Interface(bus.get_object(M + 'ScreenCast', scPath), M + 'ScreenCast.Session')
# Cursor mode 1: the pointer drawn into the picture, as the user sees it.
streamPath = scSession.RecordMonitor('', dbus.Dictionary({'cursor-mode': dbus.UInt32(1)}, signature='sv'))
state = {'sample': None, 'count': 0, 'pipeline': None}


def onSample(sink):
    state['sample'] = sink.emit('pull-sample')
    state['count'] += 1
    return Gst.FlowReturn.OK


def onStreamAdded(node):
    pipeline = Gst.parse_launch(
        'pipewiresrc path=%d always-copy=true ! videoconvert ! video/x-raw,format=RGB ! '
        'appsink name=sink emit-signals=true max-buffers=1 drop=true sync=false' % int(node))
    pipeline.get_by_name('sink').connect('new-sample', onSample)
    pipeline.set_state(Gst.State.PLAYING)
    state['pipeline'] = pipeline


bus.add_signal_receiver(onStreamAdded, 'PipeWireStreamAdded', M + 'ScreenCast.Stream', None, streamPath)
rdSession.Start()


def key(keysym):
    rdSession.NotifyKeyboardKeysym(dbus.UInt32(keysym), True)
    time.sleep(STEP_S)
    rdSession.NotifyKeyboardKeysym(dbus.UInt32(keysym), False)


def leaveOverview():
    # GNOME starts in the Activities overview and ignores OverviewActive set
    # over D-Bus; Escape leaves it. The first key also gives the seat a
    # keyboard, without which focus and the clipboard are not a desktop's.
    key(KEYSYMS['Shift'])
    shell = bus.get_object('org.gnome.Shell', '/org/gnome/Shell')
    for _ in range(50):
        if not shell.Get('org.gnome.Shell', 'OverviewActive', dbus_interface='org.freedesktop.DBus.Properties'):
            return True
        key(KEYSYMS['Escape'])
        time.sleep(0.2)
    return False


def frameBytes():
    sample = state['sample']
    caps = sample.get_caps().get_structure(0)
    width, height = caps.get_value('width'), caps.get_value('height')
    buffer = sample.get_buffer()
    ok, info = buffer.map(Gst.MapFlags.READ)
    data = bytes(info.data)
    buffer.unmap(info)
    return data, width, height, len(data) // height


def shot(path):
    data, width, height, stride = frameBytes()
    picture = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(data), GdkPixbuf.Colorspace.RGB, False, 8,
                                              width, height, stride)
    picture.savev(path, 'png', [], [])
    return 'ok %s %dx%d' % (path, width, height)


def pixel(x, y):
    data, width, height, stride = frameBytes()
    at = int(y) * stride + int(x) * 3
    return 'ok %d %d %d' % tuple(data[at:at + 3])


def move(x, y):
    rdSession.NotifyPointerMotionAbsolute(streamPath, float(x), float(y))


def button(name, pressed):
    rdSession.NotifyPointerButton(dbus.Int32(BUTTONS.get(name, BUTTONS['left'])), pressed)


def drag(x1, y1, x2, y2):
    move(x1, y1)
    time.sleep(4 * STEP_S)
    button('left', True)
    time.sleep(3 * STEP_S)
    for i in range(1, DRAG_STEPS + 1):
        move(x1 + (x2 - x1) * i / DRAG_STEPS, y1 + (y2 - y1) * i / DRAG_STEPS)
        time.sleep(STEP_S)
    time.sleep(3 * STEP_S)
    button('left', False)


def typeText(text):
    for ch in text:
        key(ord(ch))
        time.sleep(STEP_S)


def handle(words):
    if not words:
        return 'err empty command'
    c, a = words[0], words[1:]
    if c == 'ready':
        return 'ok' if state['sample'] is not None and state['ready'] else 'err not yet'
    if state['sample'] is None:
        return 'err no frame yet'
    if c == 'shot':
        return shot(a[0])
    if c == 'pixel':
        return pixel(a[0], a[1])
    if c == 'frames':
        return 'ok %d' % state['count']
    if c == 'move':
        move(a[0], a[1])
    elif c == 'down' or c == 'up':
        button(a[0] if a else 'left', c == 'down')
    elif c == 'click':
        move(a[0], a[1])
        time.sleep(3 * STEP_S)
        button(a[2] if len(a) > 2 else 'left', True)
        time.sleep(2 * STEP_S)
        button(a[2] if len(a) > 2 else 'left', False)
    elif c == 'drag':
        drag(*map(float, a[:4]))
    elif c == 'key':
        key(int(a[0], 16) if a[0].startswith('0x') else KEYSYMS[a[0]])
    elif c == 'type':
        typeText(' '.join(a))
    else:
        return 'err unknown command ' + c
    return 'ok'


state['ready'] = leaveOverview()
socketPath = sys.argv[2]
try:
    os.unlink(socketPath)
except FileNotFoundError:
    pass
server = socket.socket(socket.AF_UNIX)
server.bind(socketPath)
server.listen(4)


def onConnection(source, condition):
    connection, _ = server.accept()
    line = connection.makefile('rb').readline().decode()
    try:
        answer = handle(line.split())
    except Exception as e:  # the test reads the reason
        answer = 'err %s: %s' % (type(e).__name__, e)
    connection.sendall((answer + '\n').encode())
    connection.close()
    return True


GLib.io_add_watch(server.fileno(), GLib.IO_IN, onConnection)
print('serving on', socketPath, flush=True)
GLib.MainLoop().run()
