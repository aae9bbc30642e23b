#!/usr/bin/env python3
"""Takes the README's screenshots inside the test desktop (run by
tools/screenshots.sh, which starts that desktop): a live page on the desktop
to record, the upload service on 127.0.0.1, and the real program driven with
xdotool as a user would drive it. Each picture is cut from the X server's
screen with ffmpeg; the uploaded video's page is taken by Chromium headless.

Usage: take.py BUILD_DIR OUT_DIR   (inside the test desktop: needs DISPLAY)
"""
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.request

# Bounds on every wait, so a program that never shows a window fails the run
# with a message instead of hanging it.
WINDOW_S = 20
PANEL_S = 10
UPLOAD_S = 30
TOOL_S = 30

# How long the pictured recording runs before its picture, in seconds: the
# clock then shows a few seconds gone.
RECORDING_HOLD_S = 3

# Space kept around the interesting part of a cropped picture, in pixels.
MARGIN = 40

# The desktop's background: a gradient between two calm blues.
BACKGROUND = ("#4f87a8", "#1f3f55")
PUBLIC_URL = "https://videos.example.org"
HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    print("screenshots: " + message, file=sys.stderr)
    sys.exit(1)


def tool(*args, timeout=TOOL_S, data=None):
    """Runs an X or media tool and returns its standard output as bytes."""
    try:
        done = subprocess.run(args, input=data, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("%s did not finish within %d s" % (" ".join(args), timeout))
    if done.returncode != 0:
        fail("%s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace").strip()))
    return done.stdout


def xdo(*args):
    tool("xdotool", *[str(a) for a in args])


def wait_for(what, condition, timeout):
    """Polls `condition` until it gives something true, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("gave up waiting (%d s) for %s" % (timeout, what))
        time.sleep(0.1)


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    def centre(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    def united(self, other):
        x, y = min(self.x, other.x), min(self.y, other.y)
        return Rect(x, y, max(self.right, other.right) - x, max(self.bottom, other.bottom) - y)

    def grown(self, by):
        return Rect(self.x - by, self.y - by, self.w + 2 * by, self.h + 2 * by)

    def clipped(self, other):
        x, y = max(self.x, other.x), max(self.y, other.y)
        return Rect(x, y, min(self.right, other.right) - x, min(self.bottom, other.bottom) - y)

    def __eq__(self, other):
        return isinstance(other, Rect) and (self.x, self.y, self.w, self.h) == (other.x, other.y, other.w, other.h)

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)


def screen():
    out = tool("xdotool", "getdisplaygeometry").decode().split()
    return Rect(0, 0, int(out[0]), int(out[1]))


def geometry(window_id):
    """A window's place on the screen, or None when it has just gone."""
    done = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id], capture_output=True, text=True,
                          timeout=TOOL_S)
    values = {}
    for line in done.stdout.splitlines():
        key, _, value = line.partition("=")
        if value.lstrip("-").isdigit():
            values[key] = int(value)
    if done.returncode != 0 or not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
        return None
    return Rect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"])


def find_windows(*criteria):
    """Ids of the visible windows that match, polled: `xdotool search --sync`
    gives up with an X error when a window it looks at goes away meanwhile,
    which a starting browser's windows do."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", *criteria], capture_output=True, text=True,
                          timeout=TOOL_S).stdout.split()


def program_windows():
    """Every visible X window of Vidlark, as (id, Rect)."""
    windows = [(window_id, geometry(window_id)) for window_id in find_windows("--classname", "vidlark")]
    return [(window_id, rect) for window_id, rect in windows if rect]


def tray_icon():
    """The Vidlark icon embedded in tint2's tray, read from the window tree."""
    lines = tool("xwininfo", "-root", "-tree").decode(errors="replace").splitlines()
    shape = re.compile(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$")
    panel_indent = -1
    for line in lines:
        indent = len(line) - len(line.lstrip())
        if panel_indent >= 0 and indent <= panel_indent:
            panel_indent = -1
        if '("tint2" "Tint2")' in line:
            panel_indent = indent
        elif panel_indent >= 0 and '("vidlark" "Vidlark")' in line:
            m = shape.search(line)
            if m:
                return Rect(int(m.group(3)), int(m.group(4)), int(m.group(1)), int(m.group(2)))
    return None


def click(point, button=1):
    xdo("mousemove", point[0], point[1], "sleep", "0.2", "click", button)


def hover(point):
    xdo("mousemove", point[0], point[1])


def drag(start, end):
    """A drag in small steps, as a hand makes it."""
    steps = ["mousemove", start[0], start[1], "sleep", "0.2", "mousedown", "1", "sleep", "0.1"]
    for i in range(1, 9):
        steps += ["mousemove", start[0] + (end[0] - start[0]) * i // 8, start[1] + (end[1] - start[1]) * i // 8,
                  "sleep", "0.05"]
    steps += ["sleep", "0.2", "mouseup", "1"]
    xdo(*steps)


def grab_args(rect, fps=None):
    """ffmpeg reading `rect` of the screen: one picture, or a film at `fps`."""
    rate = ["-framerate", str(fps)] if fps else []
    return (["ffmpeg", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "%dx%d" % (rect.w, rect.h)]
            + rate + ["-i", "%s+%d,%d" % (os.environ["DISPLAY"], rect.x, rect.y)] + ([] if fps else ["-frames:v", "1"]))


def pixels(rect):
    """The screen's pixels inside `rect`, as RGB bytes row by row."""
    return tool(*grab_args(rect), "-f", "rawvideo", "-pix_fmt", "rgb24", "-")


def red_dot(rect):
    """The centre of the red record button's dot inside `rect`, or None."""
    data = pixels(rect)
    sx = sy = n = 0
    for i in range(0, len(data), 3):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if r > 170 and g < 90 and b < 90:
            p = i // 3
            sx += p % rect.w
            sy += p // rect.w
            n += 1
    if n < 20:
        return None
    return (rect.x + sx // n, rect.y + sy // n)


class Shooter:
    def __init__(self, out, work):
        self.out = out
        self.work = work
        self.screen = screen()
        os.makedirs(out, exist_ok=True)

    def shoot(self, name, rect=None):
        rect = (rect or self.screen).clipped(self.screen)
        # Even sizes: some viewers and scalers handle them better.
        rect.w -= rect.w % 2
        rect.h -= rect.h % 2
        path = os.path.join(self.out, name + ".png")
        tool(*grab_args(rect), "-compression_level", "100", "-y", path)
        print("screenshots: %s (%s)" % (path, rect))

    def film(self, rect):
        return Film(self, rect.clipped(self.screen), os.path.join(self.work, "film.rgb"))

    def save_raw(self, name, rect, rgb):
        path = os.path.join(self.out, name + ".png")
        tool("ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "%dx%d" % (rect.w, rect.h),
             "-i", "-", "-frames:v", "1", "-compression_level", "100", "-y", path, data=rgb)
        print("screenshots: %s (%s)" % (path, rect))


class Film:
    """A few seconds of one region of the screen, as raw pictures, filmed by
    ffmpeg from the moment it is made."""

    FPS = 15
    SECONDS = 6

    def __init__(self, shooter, rect, path):
        self.shooter, self.rect, self.path = shooter, rect, path
        self.proc = subprocess.Popen(
            grab_args(rect, self.FPS) + ["-t", str(self.SECONDS), "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", path],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.frame_size = rect.w * rect.h * 3
        wait_for("ffmpeg to start filming", lambda: self.frames() > 0 or self.proc.poll() is not None, WINDOW_S)
        if self.proc.poll() not in (None, 0):
            fail("ffmpeg could not film the screen")

    def frames(self):
        return os.path.getsize(self.path) // self.frame_size if os.path.exists(self.path) else 0

    def keep_clearest(self, name, colour):
        """Saves the picture with the most pixels of `colour` (the one where
        a fading window is fully shown) as NAME.png."""
        try:
            self.proc.wait(timeout=self.SECONDS + TOOL_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("ffmpeg did not stop filming")
        with open(self.path, "rb") as f:
            data = f.read()
        best, best_count = None, 0
        for start in range(0, len(data) - self.frame_size + 1, self.frame_size):
            frame = data[start:start + self.frame_size]
            count = sum(1 for i in range(0, len(frame), 3)
                        if abs(frame[i] - colour[0]) + abs(frame[i + 1] - colour[1]) + abs(frame[i + 2] - colour[2]) < 30)
            if count > best_count:
                best, best_count = frame, count
        if best is None:
            fail("%s: no picture of the film shows it" % name)
        self.shooter.save_raw(name, self.rect, best)
        os.remove(self.path)


class Desktop:
    """What the user has on the screen besides Vidlark: a background colour
    and a live page in a browser window."""

    def __init__(self, work):
        self.work = work
        self.browser = None
        self.compositor = None

    def start(self):
        # A root pixmap named in _XROOTPMAP_ID, which is what the compositing
        # manager paints behind the windows.
        tool("hsetroot", "-add", BACKGROUND[0], "-add", BACKGROUND[1], "-gradient", "160")
        # A compositing manager, as a user's desktop has: without one the
        # see-through parts of the program's panels and windows show black.
        self.compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        profile = os.path.join(self.work, "scene-profile")
        self.browser = subprocess.Popen(
            [chromium(), "--app=file://" + os.path.join(HERE, "scene.html"), "--window-position=56,48",
             "--window-size=900,600", "--user-data-dir=" + profile, "--no-sandbox", "--test-type",
             "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-features=Translate", "--force-device-scale-factor=1"],
            stdout=subprocess.DEVNULL, stderr=open(profile + ".log", "w"))
        # The window's title is the page's.
        wait_for("the browser window \"Weather station\"", lambda: find_windows("--name", "^Weather station"),
                 WINDOW_S * 3)
        time.sleep(2)  # the page's first pictures

    def stop(self):
        for proc in (self.browser, self.compositor):
            if proc:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()


def chromium():
    # The binary itself: Debian's wrapper script adds flags of its own.
    exe = "/usr/lib/chromium/chromium"
    if os.access(exe, os.X_OK):
        return exe
    return shutil.which("chromium") or fail("chromium is not installed (apt-get install chromium)")


class Service:
    """vidlark-server on 127.0.0.1, on a port of its own choosing, building
    its links on a public address as a team's service behind a proxy does."""

    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.proc = None
        self.port = None

    def start(self):
        log_path = os.path.join(self.work, "server.log")
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(
            [os.path.join(self.build, "server", "vidlark-server"), "--listen", "127.0.0.1:0",
             "--data", os.path.join(self.work, "server-data"), "--public-url", PUBLIC_URL, "--min-free-mb", "0",
             # Links on a public address make keys the default; the pictured
             # user has none, and only this run's own program reaches it.
             "--uploads", "open"],
            stdout=self.log, stderr=self.log)

        def listening():
            if self.proc.poll() is not None:
                fail("vidlark-server ended at start: " + open(log_path).read())
            m = re.search(r"listening on 127\.0\.0\.1:(\d+),", open(log_path).read())
            return m and int(m.group(1))
        self.port = wait_for("vidlark-server to listen", listening, WINDOW_S)

    def local(self, link):
        """The same page, reached on 127.0.0.1 instead of the public address."""
        return "http://127.0.0.1:%d%s" % (self.port, link[len(PUBLIC_URL):])

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(timeout=15)
            self.log.close()


class Program:
    """The real Vidlark for a user of its own: home, settings and runtime
    folder under the work folder."""

    def __init__(self, build, work, service_port):
        self.binary = os.path.join(build, "app", "vidlark")
        home = os.path.join(work, "home")
        config = os.path.join(home, ".config")
        runtime = os.path.join(work, "run")
        self.cwd = os.path.join(work, "cwd")
        for d in (os.path.join(config, "vidlark.org"), runtime, self.cwd):
            os.makedirs(d, exist_ok=True)
        os.chmod(runtime, 0o700)
        # A user who has started it before: the floating record button is
        # turned on later, through the tray menu.
        with open(os.path.join(config, "vidlark.org", "Vidlark.conf"), "w") as f:
            f.write("[General]\nfirst=false\nShow%%20snap%%20button=false\nLanguage=en\n"
                    "Service%%20URL=http://127.0.0.1:%d\n" % service_port)
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
                        LANG="en_US.UTF-8")
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        self.proc = None

    def start(self):
        self.log = open(os.path.join(self.cwd, "..", "vidlark.log"), "w")
        self.proc = subprocess.Popen([self.binary], cwd=self.cwd, env=self.env, stdout=self.log, stderr=self.log)
        return wait_for("Vidlark's icon in the tray", tray_icon, WINDOW_S)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


PANEL_HEIGHT = 43
# The popup's text colour.
POPUP_TEXT = (187, 217, 20)


def panels():
    return [r for _, r in program_windows() if r.h == PANEL_HEIGHT]


def panel_at(top):
    return next((r for r in panels() if r.y == top), None)


def overlay(full):
    return next((r for _, r in program_windows() if r == full), None)


def menus():
    """The tray menu and its open submenu, left to right: program windows
    taller than an icon that are neither panels nor the record button."""
    found = [r for _, r in program_windows()
             if r.h > 60 and r.w > 60 and r.h != PANEL_HEIGHT and (r.w, r.h) not in BUTTON_SIZES]
    return sorted(found, key=lambda r: r.x)


BUTTON_SIZES = {(140, 80), (70, 80), (80, 140), (80, 70), (80, 80)}


def record_button_window():
    return next((r for _, r in program_windows() if (r.w, r.h) in BUTTON_SIZES), None)


def open_tray_menu(program_icon):
    click(program_icon.centre(), 3)
    return wait_for("the tray menu", lambda: menus() and menus()[0], WINDOW_S)


# Record video, History, Show/hide record button, Settings..., Languages,
# FAQ, Close.
MENU_ENTRIES = 7


def menu_entry(menu, index):
    """The middle of one of the tray menu's entries, of equal height."""
    return (menu.x + menu.w // 3, menu.y + menu.h * (2 * index + 1) // (2 * MENU_ENTRIES))


class Session:
    def __init__(self, shooter, icon_rect):
        self.shooter = shooter
        self.icon = icon_rect
        self.full = shooter.screen

    def clipboard(self):
        done = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                              timeout=TOOL_S)
        return done.stdout.strip() if done.returncode == 0 else ""

    def select(self, area):
        """Opens the overlay from the tray icon and draws `area`; returns the
        record button's place in the start panel."""
        click(self.icon.centre())
        wait_for("the capture overlay", lambda: overlay(self.full), WINDOW_S)
        time.sleep(0.7)  # the frozen picture is painted
        drag((area.x, area.y), (area.right, area.bottom))
        band = Rect(0, area.bottom + 1, self.full.w, PANEL_HEIGHT + 10).clipped(self.full)
        return wait_for("the start panel's record button under the area", lambda: red_dot(band), PANEL_S)

    def record(self, area, hold_s, shoot=False):
        """Records `area` for `hold_s` seconds and uploads it, as a user does:
        tray icon, drag, record, stop, upload. Returns the link."""
        finished_panel = self.record_until_finished(area, hold_s, shoot)
        # Save, separator, then upload: 5 + 26 + 5 + 3 + 5 pixels in.
        upload_at = (finished_panel.x + 5 + 26 + 5 + 3 + 5 + 13, finished_panel.y + finished_panel.h // 2)
        if shoot:
            hover(upload_at)
            time.sleep(1.0)  # the hover image and the tooltip
            self.shooter.shoot("finished", self.around(area))
        return self.upload(upload_at, shoot)

    def record_until_finished(self, area, hold_s, shoot):
        """From the tray icon to the finished panel, which is returned."""
        record_at = self.select(area)
        if shoot:
            # The pointer comes to rest on the record button over the frozen
            # screen, as a hand brings it there.
            hover((area.x + 40, area.bottom + 30))
            time.sleep(0.2)
            hover(record_at)
            time.sleep(0.8)
            self.shooter.shoot("selection")
        click(record_at)
        wait_for("the overlay to close for the recording", lambda: not overlay(self.full), WINDOW_S)
        panel = wait_for("the record panel", lambda: panels() and panels()[0], PANEL_S)
        hover((self.full.w - 60, 60))  # out of the picture's way
        time.sleep(hold_s)
        if shoot:
            self.shooter.shoot("recording", self.around(area).grown(20))
        click((panel.right - 16, panel.y + panel.h // 2))

        def finished():
            top = panel_at(panel.y)
            social = panel_at(panel.y + PANEL_HEIGHT - 1 + 10)
            return top and social and top != panel and top
        return wait_for("the finished and social panels", finished, PANEL_S)

    def upload(self, upload_at, shoot):
        """Clicks the upload button; returns the link once it is on the
        clipboard and the popup has come and gone."""
        before = self.clipboard()
        # The popup fades in and out within two seconds, quicker than a
        # picture can be started on demand: the middle of the screen, where
        # it shows, is filmed from before the click on.
        film = self.shooter.film(self.popup_region()) if shoot else None
        click(upload_at)
        link = wait_for("the link of the upload on the clipboard",
                        lambda: (lambda c: c != before and c.startswith(PUBLIC_URL) and c)(self.clipboard()),
                        UPLOAD_S)
        if film:
            wait_for("the popup", self.popup, WINDOW_S)
            film.keep_clearest("link-copied", POPUP_TEXT)
        wait_for("the popup to go away", lambda: not self.popup(), WINDOW_S)
        return link

    def around(self, area):
        """`area` with the program's windows beside it (panels, tooltips),
        and a margin."""
        region = area
        for _, r in program_windows():
            if r != self.icon and r != self.full:
                region = region.united(r)
        return region.grown(MARGIN)

    def popup_region(self):
        cx, cy = self.full.centre()
        return Rect(cx - 230, cy - 100, 460, 200)

    def popup(self):
        """The popup: a short, wide window centred on the screen."""
        cx, cy = self.full.centre()
        for _, r in program_windows():
            x, y = r.centre()
            if r.h < 80 and r.w > 150 and abs(x - cx) + abs(y - cy) <= 4:
                return r
        return None

    def tray_menu(self):
        menu = open_tray_menu(self.icon)
        # The language submenu, opened under the pointer, shows the flags.
        hover(menu_entry(menu, 4))
        wait_for("the language submenu", lambda: len(menus()) == 2, WINDOW_S)
        time.sleep(0.5)
        shown = menus()
        region = shown[0].united(shown[1]).united(self.icon).grown(MARGIN)
        self.shooter.shoot("tray-menu", Rect(region.x, region.y, self.full.w - region.x, self.full.h - region.y))
        xdo("key", "Escape", "sleep", "0.3", "key", "Escape")
        wait_for("the tray menu to close", lambda: not menus(), WINDOW_S)

    def history(self):
        menu = open_tray_menu(self.icon)
        click(menu_entry(menu, 1))
        window = wait_for("the history window",
                          lambda: next((r for r in menus() if r != menu), None), WINDOW_S)
        # The pointer over the newest link, where its buttons are.
        hover((window.x + window.w // 2, window.y + window.h // 4))
        time.sleep(1.0)
        region = window.united(self.icon).grown(MARGIN)
        self.shooter.shoot("history", Rect(region.x, region.y, self.full.w - region.x, self.full.h - region.y))
        click((200, 200))  # elsewhere: the window closes
        wait_for("the history window to close", lambda: not menus(), WINDOW_S)

    def settings_window(self):
        """The settings window on its upload service page, after "Check"."""
        menu = open_tray_menu(self.icon)
        click(menu_entry(menu, 3))
        window_id = wait_for("the settings window", lambda: find_windows("--name", "^Vidlark settings$"),
                             WINDOW_S)[0]
        window = wait_for("the settings window's place", lambda: geometry(window_id), WINDOW_S)
        # The second tab, then "Check" beside the address.
        xdo("key", "--window", window_id, "ctrl+Tab")
        time.sleep(0.5)
        xdo("key", "--window", window_id, "alt+c")
        time.sleep(2.0)  # the service answers at once; the page repaints
        hover((window.right - 20, window.bottom - 20))
        # The title bar above the window's own area.
        self.shooter.shoot("settings", Rect(window.x, window.y - 30, window.w, window.h + 30).grown(MARGIN // 2))
        xdo("key", "alt+F4")  # the window has the focus
        wait_for("the settings window to close", lambda: not find_windows("--name", "^Vidlark settings$"),
                 WINDOW_S)

    def record_button(self):
        menu = open_tray_menu(self.icon)
        click(menu_entry(menu, 2))
        # It slides to the nearest edge and rests there half hidden.
        button = wait_for("the floating record button half hidden at an edge",
                          lambda: (lambda b: b and (b.w, b.h) == (70, 80) and b)(record_button_window()),
                          WINDOW_S)
        time.sleep(0.5)
        region = Rect(self.full.w - 420, button.y - 160, 420, button.h + 320)
        self.shooter.shoot("record-button", region)
        # Under the pointer it slides out whole.
        hover((button.right - 20, button.y + button.h // 2))
        wait_for("the record button to slide out",
                 lambda: (lambda b: b and (b.w, b.h) == (140, 80))(record_button_window()), WINDOW_S)
        time.sleep(0.6)
        self.shooter.shoot("record-button-out", region)
        hover((300, 300))


def video_page(shooter, url, work):
    """The uploaded video's page, as Chromium headless renders it."""
    path = os.path.join(shooter.out, "video-page.png")
    profile = os.path.join(work, "page-profile")
    tool(chromium(), "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         "--user-data-dir=" + profile, "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--window-size=1000,620", "--virtual-time-budget=10000",
         "--screenshot=" + path, url, timeout=120)
    if not os.path.getsize(path):
        fail("Chromium wrote an empty page picture")
    print("screenshots: %s (%s)" % (path, url))


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    build, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if "DISPLAY" not in os.environ:
        fail("run through tools/screenshots.sh: it starts the desktop")
    work = os.path.join(os.environ.get("VIDLARK_DESKTOP_DIR") or "/tmp", "screenshots")
    os.makedirs(work, exist_ok=True)
    shooter = Shooter(out, work)
    desktop = Desktop(work)
    service = Service(build, work)
    program = None
    try:
        desktop.start()
        service.start()
        program = Program(build, work, service.port)
        icon = program.start()
        session = Session(shooter, icon)
        # Two earlier uploads for the history, then the pictured one over the
        # page's chart.
        session.record(Rect(100, 120, 320, 100), 1)
        session.record(Rect(560, 120, 360, 100), 1)
        link = session.record(Rect(100, 236, 640, 320), RECORDING_HOLD_S, shoot=True)
        session.tray_menu()
        session.settings_window()
        session.history()
        session.record_button()
        video_page(shooter, service.local(link) + "?lang=en", work)
    finally:
        if program:
            program.stop()
        service.stop()
        desktop.stop()


if __name__ == "__main__":
    main()
