#!/usr/bin/env python3
"""A recording made by the program's engine (vidlark-rec), uploaded with the
program's exact multipart body to a real vidlark-server, must play in
Chromium: the page's video element reaches readyState 4 (enough data) and its
duration matches the file's.

Chromium is driven over its debugging pipe (file descriptors 3 and 4), so no
port is opened besides the service's own on 127.0.0.1.

Usage: browser_playback.py BUILD_DIR   (inside the test desktop: needs DISPLAY)
"""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

# Bounds on every wait, so a broken browser fails the test instead of hanging.
SERVER_START_S = 15
RECORD_S = 2
BROWSER_S = 60


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)


def start_server(build, data):
    proc = subprocess.Popen([os.path.join(build, "server", "vidlark-server"), "--listen", "127.0.0.1:0",
                             "--data", data, "--min-free-mb", "0"], stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + SERVER_START_S
    while time.monotonic() < deadline:
        line = proc.stderr.readline()
        m = re.search(r"listening on 127\.0\.0\.1:(\d+),", line)
        if m:
            return proc, int(m.group(1))
    proc.kill()
    fail("the server did not start")


def record(build, path):
    subprocess.run([os.path.join(build, "tools", "vidlark-rec", "vidlark-rec"), "--rect", "0,0,640,360",
                    "--seconds", str(RECORD_S), path], check=True, timeout=RECORD_S + 30)


def upload(port, data):
    boundary = b"Wq9OCivza"
    body = (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"attachment\";filename=\"video.mp4\"\r\n"
            b"Content-Type: video/mp4\r\n\r\n" + data + b"\r\n--" + boundary + b"--\r\n")
    req = urllib.request.Request("http://127.0.0.1:%d/upload.php?width=640&height=360" % port, data=body,
                                 method="POST",
                                 headers={"Content-Type": "multipart/form-data; boundary=Wq9OCivza"})
    with urllib.request.urlopen(req, timeout=30) as r:
        return r.read().decode("latin-1")


def probe_duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=duration",
                          "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True, timeout=30).stdout
    return float(out.strip())


class Browser:
    """Chromium headless with the DevTools protocol on a pipe."""

    def __init__(self, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The binary itself: Debian's wrapper script may not pass our pipes on.
        exe = "/usr/lib/chromium/chromium"
        if not os.access(exe, os.X_OK):
            exe = shutil.which("chromium") or fail("chromium is not installed")

        def wire_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.proc = subprocess.Popen(
            [exe, "--headless=new", "--no-sandbox", "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--autoplay-policy=no-user-gesture-required", "--no-first-run", "--disable-gpu",
             "--disable-background-networking", "--disable-component-update", "about:blank"],
            preexec_fn=wire_fds, pass_fds=(3, 4, to_browser_r, from_browser_w), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(profile + ".log"), "w"))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0

    def call(self, method, params=None, session=None, timeout=BROWSER_S):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.to_browser, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        fail("%s: %s" % (method, reply["error"]))
                    return reply["result"]
            ready, _, _ = select.select([self.from_browser], [], [], 1)
            if ready:
                chunk = os.read(self.from_browser, 65536)
                if not chunk:
                    fail("the browser went away")
                self.buffer += chunk
        fail("no answer to " + method)

    def close(self):
        self.proc.kill()
        self.proc.wait(timeout=10)


def watch_page_video(work, path, attributes, expression, settled, seconds=None):
    """Chromium on a page of its own beside `path` that holds one
    <video src=path ATTRIBUTES>: `expression` (JavaScript on that video, `v`)
    is evaluated every 0.2 s until `settled(value)`, whose value is returned;
    None when `seconds` (the browser's usual wait) pass first."""
    page = os.path.join(work, "page.html")
    with open(page, "w") as f:
        f.write('<!doctype html><video src="%s" %s></video>' % (os.path.basename(path), attributes))
    browser = Browser(os.path.join(work, "profile"))
    try:
        target = browser.call("Target.createTarget", {"url": "file://" + page})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        deadline = time.monotonic() + (seconds or BROWSER_S)
        while time.monotonic() < deadline:
            js = "(() => { const v = document.querySelector('video'); if (!v) return null; %s })()" % expression
            value = browser.call("Runtime.evaluate", {"expression": js, "returnByValue": True},
                                 session)["result"].get("value")
            if value is not None and settled(value):
                return value
            time.sleep(0.2)
        return None
    finally:
        browser.close()


def video_state(browser, session):
    js = ("(() => { const v = document.querySelector('video');"
          " if (!v) return null;"
          " if (v.paused && v.readyState < 4) { v.muted = true; v.play().catch(() => {}); }"
          " return {readyState: v.readyState, duration: v.duration, error: v.error ? v.error.code : 0,"
          " src: v.currentSrc}; })()")
    r = browser.call("Runtime.evaluate", {"expression": js, "returnByValue": True}, session)
    return r["result"].get("value")


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    build = sys.argv[1]
    work = tempfile.mkdtemp(prefix="vidlark-browser-")
    server, port = start_server(build, os.path.join(work, "data"))
    browser = None
    try:
        recording = os.path.join(work, "readyOrNot.mp4")
        record(build, recording)
        with open(recording, "rb") as f:
            data = f.read()
        link = upload(port, data)
        if not link.startswith("http://") or link != link.strip():
            fail("unexpected reply %r" % link)
        expected = probe_duration(recording)
        browser = Browser(os.path.join(work, "profile"))
        target = browser.call("Target.createTarget", {"url": link})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Runtime.enable", session=session)
        deadline = time.monotonic() + BROWSER_S
        state = None
        while time.monotonic() < deadline:
            state = video_state(browser, session)
            if state and (state["readyState"] == 4 or state["error"]):
                break
            time.sleep(0.2)
        print("page %s: %s; file duration %.3f s" % (link, state, expected))
        if not state or state["error"] or state["readyState"] != 4:
            fail("the video did not become playable")
        # The browser counts the last frame's display time: two frames at
        # 20 frames a second is the tolerance.
        if abs(state["duration"] - expected) > 0.1:
            fail("duration %.3f s in the browser, %.3f s in the file" % (state["duration"], expected))
        print("OK: the link plays in Chromium")
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(timeout=15)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
