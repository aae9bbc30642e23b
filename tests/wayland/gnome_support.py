"""What the GNOME tests share: the desk (mutter's input and screen), the
real program and its settings, GTK helper windows, and the recordings."""
import glob
import http.server
import os
import subprocess
import threading
import time

import gi
gi.require_version('GdkPixbuf', '2.0')

TOOLS = os.environ.get('VIDLARK_GNOME_TOOLS', os.path.dirname(os.path.abspath(__file__)))
DESK = os.environ.get('VIDLARK_GNOME_DESK', '')
PROGRAM = os.environ.get('VIDLARK_PROGRAM', '')
PYTHON = '/usr/bin/python3'
# Bounds for what a loaded two-core machine takes: GNOME draws in software.
WAIT_S = 20.0
POLL_S = 0.2


def desk(*words):
    """One command to the desk; its answer's words after "ok"."""
    out = subprocess.run([PYTHON, os.path.join(TOOLS, 'gnome-desk.py'), DESK] + [str(w) for w in words],
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError('desk %s: %s' % (' '.join(map(str, words)), out.stdout + out.stderr))
    return out.stdout.split()[1:]


def pixel(x, y):
    return tuple(int(v) for v in desk('pixel', x, y))


def shot(path):
    desk('shot', path)


def near(colour, wanted, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def waitFor(what, condition, timeout=WAIT_S):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(POLL_S)
    raise AssertionError('timed out waiting for ' + what)


def findColour(wanted, step=8):
    """The bounding box (x, y, w, h) of the screen's pixels of colour
    `wanted`, from a screenshot, on a grid of `step` pixels."""
    from gi.repository import GdkPixbuf
    path = os.path.join(os.environ.get('TMPDIR', '/tmp'), 'find-colour.png')
    shot(path)
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    data, stride, channels = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
    xs, ys = [], []
    for y in range(0, picture.get_height(), step):
        for x in range(0, picture.get_width(), step):
            at = y * stride + x * channels
            if near(tuple(data[at:at + 3]), wanted, 8):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)


class LineReader:
    """Collects a child's standard output lines in the background."""

    def __init__(self, process):
        self.lines = []
        self.process = process
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip('\n'))

    def last(self, prefix):
        found = [line[len(prefix):] for line in self.lines if line.startswith(prefix)]
        return found[-1] if found else None


class TypePad:
    """gnome-typepad.py: a green block to record above an entry."""
    GREEN = (0, 192, 0)

    def __init__(self):
        self.process = subprocess.Popen([PYTHON, os.path.join(TOOLS, 'gnome-typepad.py')],
                                        stdout=subprocess.PIPE, text=True)
        self.output = LineReader(self.process)
        self.block = None
        waitFor('the type pad', self._found)

    def _found(self):
        self.block = findColour(self.GREEN)
        return self.block is not None and self.block[2] > 300

    def text(self):
        return self.output.last('text=') or ''

    def clickEntry(self):
        x, y, w, h = self.block
        desk('click', x + w // 2, y + h + 20)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def writeSettings(values):
    folder = os.path.join(os.environ['XDG_CONFIG_HOME'], 'vidlark.org')
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'Vidlark.conf'), 'w') as f:
        f.write('[General]\n')
        for key, value in values.items():
            f.write('%s=%s\n' % (key.replace(' ', '%20'), value))


class Program:
    """The real program, started as from the launcher."""

    def __init__(self, *args):
        # Qt shows its widgets to accessibility clients only when asked.
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        self.process = subprocess.Popen([PROGRAM] + list(args), stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, env=env)
        self.output = LineReader(self.process)

    def toggle(self):
        subprocess.run([PROGRAM, '--toggle'], timeout=30, capture_output=True)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def recording():
    found = glob.glob(os.path.join(os.environ['HOME'], '.cache', '**', 'readyOrNot.mp4'), recursive=True)
    return found[0] if found else None


def decodedFrame(path, index, out):
    """Frame `index` of the file as a PNG; its size."""
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-i', path, '-vf', 'select=eq(n\\,%d)' % index,
                    '-vframes', '1', out], check=True, timeout=60)
    from gi.repository import GdkPixbuf
    return GdkPixbuf.Pixbuf.new_from_file(out)


def pictureColour(picture, x, y):
    at = y * picture.get_rowstride() + x * picture.get_n_channels()
    return tuple(picture.get_pixels()[at:at + 3])


class UploadService(http.server.ThreadingHTTPServer):
    """A real HTTP service on 127.0.0.1 that answers every upload with a new
    link, as the upload service does."""

    def __init__(self):
        self.count = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(handler):
                length = int(handler.headers.get('Content-Length', '0'))
                handler.rfile.read(length)
                self.count += 1
                body = ('http://127.0.0.1:%d/v/test%d' % (self.server_address[1], self.count)).encode()
                handler.send_response(200)
                handler.send_header('Content-Type', 'text/plain')
                handler.send_header('Content-Length', str(len(body)))
                handler.end_headers()
                handler.wfile.write(body)

            def log_message(handler, *args):
                pass

        super().__init__(('127.0.0.1', 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def address(self):
        return 'http://127.0.0.1:%d' % self.server_address[1]


def findImage(path, tolerance=12, samples=24):
    """Where the picture at `path` (a PNG of ours, drawn 1:1) shows on the
    screen: the centre of its first match, or None. Only its opaque pixels
    are compared, a spread of `samples` of them first."""
    from gi.repository import GdkPixbuf
    icon = GdkPixbuf.Pixbuf.new_from_file(path)
    iconData, iconStride = icon.get_pixels(), icon.get_rowstride()
    opaque = [(x, y, tuple(iconData[y * iconStride + x * 4:y * iconStride + x * 4 + 3]))
              for y in range(icon.get_height()) for x in range(icon.get_width())
              if iconData[y * iconStride + x * 4 + 3] == 255]
    spread = opaque[::max(1, len(opaque) // samples)]
    screenPath = os.path.join(os.environ.get('TMPDIR', '/tmp'), 'find-image.png')
    shot(screenPath)
    screen = GdkPixbuf.Pixbuf.new_from_file(screenPath)
    data, stride, channels = screen.get_pixels(), screen.get_rowstride(), screen.get_n_channels()
    width, height = screen.get_width() - icon.get_width(), screen.get_height() - icon.get_height()

    def matches(left, top, points):
        for x, y, colour in points:
            at = (top + y) * stride + (left + x) * channels
            if not near(tuple(data[at:at + 3]), colour, tolerance):
                return False
        return True

    first = spread[0]
    for top in range(height):
        row = (top + first[1]) * stride
        for left in range(width):
            at = row + (left + first[0]) * channels
            if abs(data[at] - first[2][0]) > tolerance or abs(data[at + 1] - first[2][1]) > tolerance:
                continue
            if matches(left, top, spread) and matches(left, top, opaque):
                return left + icon.get_width() // 2, top + icon.get_height() // 2
    return None


def accessible(appName, role, name, timeout=WAIT_S):
    """The first accessible object on the screen (showing) of the program
    `appName` with `role` (an Atspi.Role) and `name`, waited for."""
    gi.require_version('Atspi', '2.0')
    from gi.repository import Atspi
    Atspi.init()

    def search(node, depth=0):
        if node.get_role() == role and node.get_name() == name \
                and node.get_state_set().contains(Atspi.StateType.SHOWING):
            return node
        if depth > 12:
            return None
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = search(child, depth + 1) if child is not None else None
            if found is not None:
                return found
        return None

    result = []

    def find():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            # The name is the application's ("Vidlark"); its case varies
            # with how the accessibility bridge learnt it.
            if app is not None and (app.get_name() or '').lower() == appName.lower():
                found = search(app)
                if found is not None:
                    result.append(found)
                    return True
        return False

    waitFor('"%s" on the accessibility bus' % name, find, timeout)
    return result[0]
