#!/usr/bin/env python3
"""A recording with a long still stretch (variable frame rate: hardly any
frames while nothing changes) must keep its length and its moments: ffprobe
gives the recorded duration, ffmpeg seeks into the still stretch and to the
change, and Chromium's <video> reports the same duration.

Usage: still_playback.py BUILD_DIR FLASHBURST   (inside the test desktop)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from browser_playback import fail, watch_page_video  # noqa: E402

AREA = (200, 200, 320, 240)
RECORD_S = 12
FLASH_MS = 1500  # after flashburst starts; the window is white for 300 ms


def record(build, flashburst, path):
    area = ",".join(str(v) for v in AREA)
    flash = subprocess.Popen([flashburst, area, "vsink", str(FLASH_MS)], stdout=subprocess.PIPE, text=True)
    time.sleep(0.3)
    rec = subprocess.run([os.path.join(build, "tools", "vidlark-rec", "vidlark-rec"), "--rect", area,
                          "--seconds", str(RECORD_S), path], capture_output=True, text=True, timeout=RECORD_S + 30)
    out, _ = flash.communicate(timeout=30)
    if rec.returncode != 0 or flash.returncode != 0:
        fail("recording failed: %s" % rec.stderr)
    stats = {}
    for line in rec.stdout.splitlines():
        name, _, value = line.partition(":")
        if value.split():
            stats[name] = float(value.split()[0])
    flash_at = float(out.split()[3])
    return ((stats["stopped at"] - stats["started at"]) / 1000.0, (flash_at - stats["started at"]) / 1000.0,
            stats)


def probe(path, entries):
    return subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entries,
                           "-of", "csv=p=0", path], check=True, capture_output=True, text=True,
                          timeout=30).stdout.split()


def mean_luma_at(path, seconds):
    """One frame decoded after seeking to `seconds`, as its mean grey level."""
    w, h = AREA[2], AREA[3]
    r = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-ss", "%.3f" % seconds, "-i", path, "-frames:v", "1",
                        "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True, timeout=60)
    if r.returncode != 0 or len(r.stdout) != w * h:
        fail("seeking to %.3f s: %s" % (seconds, r.stderr.decode(errors="replace")))
    return sum(r.stdout) / len(r.stdout)


def mean_luma_shown_at(path, seconds):
    """The mean grey level of the picture the file shows at `seconds`: the
    last frame that starts at or before it, read by decoding from the start.
    (Seeking with -ss gives the first frame at or after the time instead,
    which in a sparse file can be the next change.)"""
    r = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-vf",
                        "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-f", "null", "-"],
                       capture_output=True, text=True, timeout=60)
    shown, at = None, None
    for line in r.stdout.splitlines():
        if "pts_time:" in line:
            at = float(line.split("pts_time:")[1].split()[0])
        elif "YAVG=" in line and at is not None and at <= seconds:
            shown = (float(line.split("=")[1]) - 16) * 255 / 219
    if r.returncode != 0 or shown is None:
        fail("no picture shown at %.3f s: %s" % (seconds, r.stderr))
    return shown


def browser_duration(work, path):
    state = watch_page_video(work, path, 'preload="auto" muted',
                             "return {ready: v.readyState, duration: v.duration, error: v.error ? v.error.code : 0};",
                             lambda state: state["error"] or state["ready"] >= 1)
    if not state:
        fail("the browser did not load the file")
    if state["error"]:
        fail("the browser cannot play the file (error %s)" % state["error"])
    return state["duration"]


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    build, flashburst = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vidlark-still-")
    try:
        path = os.path.join(work, "still.mp4")
        recorded, flash_at, stats = record(build, flashburst, path)
        frames = int(stats["frames written"])
        ticks = int(stats["frames captured"])
        duration = float(probe(path, "stream=duration")[0])
        print("recorded %.3f s, file %.3f s, %d frames for %d ticks, flash at %.3f s"
              % (recorded, duration, frames, ticks, flash_at))
        # One frame interval (50 ms) is the tolerance, and the millisecond
        # the start and stop times are rounded to.
        if abs(duration - recorded) > 0.052:
            fail("the file lasts %.3f s, the recording %.3f s" % (duration, recorded))
        if not frames * 2 <= ticks:
            fail("%d frames written for %d ticks of a mostly still screen" % (frames, ticks))
        # The flash is shown for its 300 ms, within a tick, and seeking lands
        # on the right picture in the still stretch after it and at the very
        # end.
        luma = mean_luma_shown_at(path, flash_at + 0.15)
        if luma <= 128:
            fail("at %.3f s the flash is not shown (mean %.0f)" % (flash_at + 0.15, luma))
        for at, bright in ((flash_at + 0.6, False), (RECORD_S - 3.5, False), (recorded - 0.1, False)):
            luma = mean_luma_at(path, at)
            if (luma > 128) != bright:
                fail("at %.3f s the picture is %s (mean %.0f)" % (at, "bright" if luma > 128 else "dark", luma))
        shown = browser_duration(work, path)
        print("Chromium: %.3f s" % shown)
        # The browser counts the last frame's display time: two frames at 20
        # frames a second is the tolerance.
        if abs(shown - duration) > 0.1:
            fail("duration %.3f s in the browser, %.3f s in the file" % (shown, duration))
        print("OK: a long still stretch keeps its length in ffmpeg and Chromium")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
