#!/usr/bin/python3
"""Stand-in backend of the desktop portal's ScreenCast for the tests.

The real xdg-desktop-portal talks to it as it would to a desktop's own
backend. It shares one monitor, a GStreamer test picture (the SMPTE colour
bars, VIDLARK_PORTAL_WIDTH x VIDLARK_PORTAL_HEIGHT) published as a PipeWire
video source; like a compositor, it starts a stream of its own for each
session and ends it with the session.

With VIDLARK_PORTAL_MONITORS="WxH+X+Y,WxH+X+Y,..." (logical pixels) it
shares one monitor per entry instead, each its own PipeWire source and
stream with its own position and size, each with its own picture. A monitor
is at scale 1, or scaled when written "WxH+X+Y@S" (S may be fractional,
S*W and S*H whole numbers): the portal reports it WxH, and its picture has
S*W x S*H pixels, like the buffers of a compositor's scaled output. The
pictures:
  monitor 0  the SMPTE colour bars at full strength (as the single monitor)
  monitor 1  the SMPTE colour bars at 75 % strength (191 for 255)
  monitor 2+ solid colours, SOLID_COLOURS below in turn
The pause, resume and close controls below act on every monitor.

Instead of showing a dialog it answers as the file $VIDLARK_PORTAL_DIR/answer
says: "grant" (also when the file is missing),
"cancel" (the user said no) or "fail". A start that carries the restore data
this backend handed out earlier is granted without asking, like a desktop
that remembers the user's choice.

What happened is appended to $VIDLARK_PORTAL_DIR/events, one line each:
  select <options as JSON>   SelectSources and its options
  asked <answer>             the user would have been asked
  restored                   granted from the restore data, nobody asked

The tests steer it over D-Bus, org.vidlark.PortalStandIn at
/org/vidlark/PortalStandIn on the backend's bus name:
  CloseSessions()  the desktop ends every session (Session.Closed)
  PauseSource()    the monitor sends no more frames (a still screen)
  ResumeSource()   it sends again
  PressShortcut(s) the user presses the key bound to that global shortcut

It also binds global shortcuts (GlobalShortcuts), each bound one logged as
  bind <shortcut id> <its options as JSON>
"""
import fractions
import json
import os
import re
import signal
import subprocess
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

CONTROL = os.environ["VIDLARK_PORTAL_DIR"]
NODE_PREFIX = "vidlark-test-screen-"
# How long a new stream may take to show up in PipeWire on a busy machine.
NODE_WAIT_S = 10
RESTORE_DATA = ("vidlarktest", 1, "monitor-0")
BUS_NAME = "org.freedesktop.impl.portal.desktop.vidlarktest"
IMPL_SESSION = "org.freedesktop.impl.portal.Session"


def log(*args):
    print("standin:", *args, file=sys.stderr, flush=True)


def event(line):
    with open(os.path.join(CONTROL, "events"), "a") as f:
        f.write(line + "\n")


def answer():
    try:
        with open(os.path.join(CONTROL, "answer")) as f:
            return f.read().strip() or "grant"
    except FileNotFoundError:
        return "grant"


def plain(value):
    """D-Bus values as JSON-friendly Python values."""
    if isinstance(value, (dbus.Struct, dbus.Array, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return int(value) if isinstance(value, (int, dbus.Byte)) else value


def find_nodes(names):
    """{node name: PipeWire node id} of those of `names` that exist."""
    dump = subprocess.run(["pw-dump"], capture_output=True, text=True).stdout or "[]"
    found = {}
    for o in json.loads(dump):
        name = o.get("info", {}).get("props", {}).get("node.name")
        if o.get("type") == "PipeWire:Interface:Node" and name in names:
            found[name] = o["id"]
    return found


def source_size():
    return int(os.environ.get("VIDLARK_PORTAL_WIDTH", "1280")), int(os.environ.get("VIDLARK_PORTAL_HEIGHT", "720"))


def logical_size():
    """The monitor's size as the portal reports it: smaller than the picture
    on a scaled screen (VIDLARK_PORTAL_LOGICAL=WxH), the picture's otherwise."""
    given = os.environ.get("VIDLARK_PORTAL_LOGICAL", "")
    if given:
        w, h = given.lower().split("x")
        return int(w), int(h)
    return source_size()


# The pictures of the third and further monitors, 0xRRGGBB.
SOLID_COLOURS = [0x008080, 0x808000, 0x800080]


def pattern(index):
    """The GStreamer test picture of monitor `index`, as videotestsrc options."""
    if index == 0:
        return ["pattern=smpte"]
    if index == 1:
        return ["pattern=smpte75"]
    colour = SOLID_COLOURS[(index - 2) % len(SOLID_COLOURS)]
    return ["pattern=solid-color", "foreground-color=%d" % (0xff000000 | colour)]


def monitors():
    """The shared monitors: dicts of logical position, logical size and the
    picture's size in pixels."""
    given = os.environ.get("VIDLARK_PORTAL_MONITORS", "").strip()
    if not given:
        return [{"position": (0, 0), "size": logical_size(), "picture": source_size()}]
    out = []
    for entry in given.split(","):
        m = re.fullmatch(r"\s*(\d+)x(\d+)\+(\d+)\+(\d+)(?:@(\d+(?:\.\d+)?))?\s*", entry)
        if not m:
            raise SystemExit("VIDLARK_PORTAL_MONITORS: %r is not WxH+X+Y or WxH+X+Y@S" % entry)
        w, h, x, y = (int(v) for v in m.groups()[:4])
        scale = fractions.Fraction(m.group(5) or "1")
        picture = (w * scale, h * scale)
        if scale <= 0 or any(p.denominator != 1 for p in picture):
            raise SystemExit("VIDLARK_PORTAL_MONITORS: %r at its scale is no whole number of pixels" % entry)
        out.append({"position": (x, y), "size": (w, h), "picture": tuple(int(p) for p in picture)})
    return out


def launch_source(name, index, picture):
    w, h = picture
    return subprocess.Popen(
        ["gst-launch-1.0", "-q", "videotestsrc", "is-live=true"] + pattern(index) + ["!",
         "video/x-raw,format=%s,width=%d,height=%d,framerate=30/1" % (os.environ.get("VIDLARK_PORTAL_FORMAT", "BGRx"), w, h),
         "!", "pipewiresink", "mode=provide",
         "stream-properties=p,node.name=%s,media.class=Video/Source" % name])


def start_sources(prefix):
    """Every monitor's picture as a PipeWire node, all started at once;
    [(process, node id)] in monitor order, None when one did not come up."""
    names = ["%s-%d" % (prefix, i) for i in range(len(MONITORS))]
    procs = [launch_source(n, i, m["picture"]) for i, (n, m) in enumerate(zip(names, MONITORS))]
    deadline = time.monotonic() + NODE_WAIT_S
    while time.monotonic() < deadline and all(p.poll() is None for p in procs):
        nodes = find_nodes(names)
        if len(nodes) == len(names):
            return [(p, nodes[n]) for p, n in zip(procs, names)]
        time.sleep(0.05)
    for p in procs:
        p.kill()
        p.wait()
    return None


class Session(dbus.service.Object):
    def __init__(self, bus, path, sessions):
        super().__init__(bus, path)
        self.path = path
        self.sessions = sessions
        # What SelectSources asked for; the portal passes persist_mode and
        # a kept permission's restore_data there, not to Start.
        self.selected = {}
        self.sources = []  # one test picture process per monitor
        sessions[path] = self

    @dbus.service.method(IMPL_SESSION, in_signature="", out_signature="")
    def Close(self):
        log("Close", self.path)
        self.drop()

    @dbus.service.signal(IMPL_SESSION, signature="")
    def Closed(self):
        pass

    def drop(self):
        self.sessions.pop(self.path, None)
        self.remove_from_connection()
        for source in self.sources:
            source.send_signal(signal.SIGCONT)
            source.terminate()
        for source in self.sources:
            source.wait()
        self.sources = []


SHORTCUTS_IFACE = "org.freedesktop.impl.portal.GlobalShortcuts"


class GlobalShortcuts(dbus.service.Object):
    """The GlobalShortcuts backend. A base class of ScreenCast below: both
    live on one object, and dbus-python finds a method by its Python name,
    so the two CreateSession methods must sit in different classes."""

    @dbus.service.method(SHORTCUTS_IFACE, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session, app_id, options):
        log("GlobalShortcuts.CreateSession", session)
        Session(self.bus, session, self.sessions)
        return 0, dbus.Dictionary({"session_id": dbus.String(str(session))}, signature="sv")

    @dbus.service.method(SHORTCUTS_IFACE, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session, shortcuts, parent, options):
        out = []
        for sid, props in shortcuts:
            event("bind %s %s" % (sid, json.dumps(plain(props), sort_keys=True)))
            self.bound.setdefault(str(session), []).append(str(sid))
            out.append(dbus.Struct((sid, dbus.Dictionary({"description": props.get("description", ""),
                                                           "trigger_description": "Print"}, signature="sv")),
                                   signature="sa{sv}"))
        return 0, dbus.Dictionary({"shortcuts": dbus.Array(out, signature="(sa{sv})")}, signature="sv")

    @dbus.service.method(SHORTCUTS_IFACE, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session):
        ids = self.bound.get(str(session), [])
        return 0, dbus.Dictionary({"shortcuts": dbus.Array(
            [dbus.Struct((i, dbus.Dictionary({}, signature="sv")), signature="sa{sv}") for i in ids],
            signature="(sa{sv})")}, signature="sv")

    @dbus.service.signal(SHORTCUTS_IFACE, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS_IFACE, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass


PROPS = {"version": dbus.UInt32(4), "AvailableSourceTypes": dbus.UInt32(1), "AvailableCursorModes": dbus.UInt32(1 | 2)}


class ScreenCast(GlobalShortcuts):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.sessions = {}
        self.count = 0
        self.bound = {}  # GlobalShortcuts: session path -> shortcut ids

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        return self.GetAll(iface)[name]

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        if iface == "org.freedesktop.impl.portal.ScreenCast":
            return dbus.Dictionary(PROPS, signature="sv")
        if iface == SHORTCUTS_IFACE:
            return dbus.Dictionary({"version": dbus.UInt32(1)}, signature="sv")
        return dbus.Dictionary({}, signature="sv")

    @dbus.service.method("org.freedesktop.impl.portal.ScreenCast", in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session, app_id, options):
        log("CreateSession", session)
        Session(self.bus, session, self.sessions)
        return 0, dbus.Dictionary({"session_id": dbus.String(str(session))}, signature="sv")

    @dbus.service.method("org.freedesktop.impl.portal.ScreenCast", in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectSources(self, handle, session, app_id, options):
        event("select " + json.dumps(plain(options), sort_keys=True))
        if str(session) in self.sessions:
            self.sessions[str(session)].selected = options
        return 0, dbus.Dictionary({}, signature="sv")

    @dbus.service.method("org.freedesktop.impl.portal.ScreenCast", in_signature="oossa{sv}", out_signature="ua{sv}")
    def Start(self, handle, session, app_id, parent, options):
        selected = self.sessions[str(session)].selected if str(session) in self.sessions else {}
        log("Start", plain(options), plain(selected))
        if tuple(plain(selected.get("restore_data", []))) == RESTORE_DATA:
            event("restored")
        else:
            said = answer()
            event("asked " + said)
            if said == "cancel":
                return 1, dbus.Dictionary({}, signature="sv")
            if said != "grant":
                return 2, dbus.Dictionary({}, signature="sv")
        self.count += 1
        started = start_sources(NODE_PREFIX + str(self.count))
        if started is None:
            log("the test pictures did not reach PipeWire")
            return 2, dbus.Dictionary({}, signature="sv")
        if str(session) in self.sessions:
            self.sessions[str(session)].sources = [proc for proc, _ in started]
        else:  # closed while the pictures came up
            for proc, _ in started:
                proc.terminate()
        streams = [dbus.Struct((dbus.UInt32(node), dbus.Dictionary({
            "position": dbus.Struct((dbus.Int32(m["position"][0]), dbus.Int32(m["position"][1])), signature="ii"),
            "size": dbus.Struct((dbus.Int32(m["size"][0]), dbus.Int32(m["size"][1])), signature="ii"),
            "source_type": dbus.UInt32(1)}, signature="sv")), signature="ua{sv}")
            for (_, node), m in zip(started, MONITORS)]
        results = {"streams": dbus.Array(streams, signature="(ua{sv})")}
        if selected.get("persist_mode", 0):
            results["persist_mode"] = dbus.UInt32(selected["persist_mode"])
            results["restore_data"] = dbus.Struct((RESTORE_DATA[0], dbus.UInt32(RESTORE_DATA[1]),
                                                   dbus.String(RESTORE_DATA[2], variant_level=1)), signature="suv")
        return 0, dbus.Dictionary(results, signature="sv")




class Control(dbus.service.Object):
    def __init__(self, bus, cast):
        super().__init__(bus, "/org/vidlark/PortalStandIn")
        self.cast = cast

    @dbus.service.method("org.vidlark.PortalStandIn", in_signature="", out_signature="u")
    def CloseSessions(self):
        sessions = list(self.cast.sessions.values())
        for s in sessions:
            log("closing", s.path)
            s.Closed()
            s.drop()
        return len(sessions)

    @dbus.service.method("org.vidlark.PortalStandIn", in_signature="s", out_signature="u")
    def PressShortcut(self, shortcut_id):
        pressed = 0
        for session, ids in self.cast.bound.items():
            if shortcut_id in ids and session in self.cast.sessions:
                self.cast.Activated(dbus.ObjectPath(session), shortcut_id, dbus.UInt64(int(time.time() * 1000)),
                                    dbus.Dictionary({}, signature="sv"))
                pressed += 1
        return pressed

    @dbus.service.method("org.vidlark.PortalStandIn", in_signature="", out_signature="")
    def PauseSource(self):
        self.signal_source(signal.SIGSTOP)

    @dbus.service.method("org.vidlark.PortalStandIn", in_signature="", out_signature="")
    def ResumeSource(self):
        self.signal_source(signal.SIGCONT)

    def signal_source(self, sig):
        for s in self.cast.sessions.values():
            for source in s.sources:
                source.send_signal(sig)


MONITORS = monitors()
DBusGMainLoop(set_as_default=True)
session_bus = dbus.SessionBus()
cast = ScreenCast(session_bus)
Control(session_bus, cast)
name = dbus.service.BusName(BUS_NAME, session_bus)
loop = GLib.MainLoop()


def shut_down():
    # The test pictures end with us.
    for s in list(cast.sessions.values()):
        s.drop()
    loop.quit()
    return GLib.SOURCE_REMOVE


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, shut_down)
log("ready")
loop.run()
