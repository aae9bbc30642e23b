#!/usr/bin/env python3
"""Benchmark: how far sound and picture are apart in a vidlark-rec recording.

Run inside the test desktop, from the repository root, after building:

    tests/desktop/with-desktop.sh python3 bench/avsync.py [--build-dir build] \
        [--minutes 10] [--latency 50] [--both] [--pauses N]

`flashburst` (tests/media/flashburst) shows a black window over the recorded
area and, 2.5 s after the start and again after --minutes, turns it white
while a 1 kHz burst reaches the null sink "vsink" whose monitor is recorded,
both at the same monotonic moment. The recording is decoded: the offset is the
first loud sound sample minus the first white frame, in milliseconds (negative:
the sound comes first). One frame interval of picture lag is in the nature of
sampling the screen on a tick grid. Results are printed and appended to
bench/RESULTS.md.

--both records the microphone and the desktop's sound mixed, from the sound
settings (a second null sink "vmic" stands for the microphone): the desktop's
flashes take the left half of the area, the microphone's the right half, and
each source's offset is measured on its own. --pauses N pauses the recording
N times for 2 s between the two flashes.
"""
import argparse
import array
import datetime
import os
import subprocess
import sys
import tempfile

RECT = (600, 300, 320, 240)
# The microphone's burst after the desktop's: well past the 1 s of quiet
# that tells one burst from the next.
MIC_AFTER_S = 5


def white_rises(path, crop=None):
    graph = "movie=%s,%ssignalstats" % (path.replace(":", "\\\\:"), "crop=%d:%d:%d:%d," % crop if crop else "")
    out = subprocess.run(["ffprobe", "-v", "error", "-f", "lavfi", "-i", graph, "-show_entries",
                          "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"],
                         check=True, capture_output=True, text=True).stdout
    rises, bright = [], False
    for line in out.splitlines():
        fields = line.strip().split(",")
        if len(fields) < 2:
            continue
        now = float(fields[1]) > 128
        if now and not bright:
            rises.append(float(fields[0]))
        bright = now
    return rises


def loud_onsets(path, by_stamps=True):
    # Players place sound by its packets' time stamps; counting samples shows
    # where the encoder's packets would be without them.
    stamps = ["-af", "aresample=async=1:min_hard_comp=0.001:first_pts=0"] if by_stamps else []
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vn"] + stamps +
                         ["-ac", "1", "-ar", "8000", "-f", "s16le", "-"],
                         check=True, capture_output=True).stdout
    samples = array.array("h")
    samples.frombytes(raw)
    onsets, last = [], -10 ** 9
    for i, s in enumerate(samples):
        if abs(s) < 3000:
            continue
        if i - last > 8000:
            onsets.append(i / 8000.0)
        last = i
    return onsets


def durations(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0",
                          path], check=True, capture_output=True, text=True).stdout
    return dict(line.split(",")[:2] for line in out.split())


def sound_settings(config_home):
    """Both sources as the settings window stores them: the desktop's sound
    (vsink's monitor, the default) and a second null sink's monitor as the
    microphone, each at 100 %."""
    folder = os.path.join(config_home, "vidlark.org")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Vidlark.conf"), "w") as f:
        f.write("[General]\nSound%20sources=both\nMicrophone%20device=vmic.monitor\n"
                "Desktop%20sound%20device=default\nMicrophone%20level=100\nDesktop%20sound%20level=100\n")


def pause_options(count, minutes):
    """`count` pauses of 2 s spread between the two flashes, clear of both."""
    first, last = 10.0, minutes * 60 - 10.0
    step = (last - first) / max(1, count - 1) if count > 1 else 0
    return sum((["--pause-at", "%.1f:2" % (first + i * step - 2 * i)] for i in range(count)), [])


def record(args, work, env):
    """Records while flashburst flashes the area at the start and after
    --minutes; with --both the desktop's flashes take the left half of the
    area and a second flashburst on the right half bursts into the
    microphone's sink MIC_AFTER_S after each. Returns the
    file, the recorder's output and the flash runs."""
    rec = os.path.join(args.build_dir, "tools", "vidlark-rec", "vidlark-rec")
    flash = os.path.join(args.build_dir, "tests", "media", "flashburst")
    paused_s = 2 * args.pauses
    seconds = 2.5 + args.minutes * 60 + 3 + (MIC_AFTER_S if args.both else 0)
    out = os.path.join(work, "sync.mp4")
    x, y, w, h = RECT
    if args.both:
        halves = [((x, y, w // 2, h), "vsink", 2500),
                  ((x + w // 2, y, w // 2, h), "vmic", 2500 + MIC_AFTER_S * 1000)]
    else:
        halves = [(RECT, "vsink", 2500)]
    recorder = subprocess.Popen([rec, "--rect", ",".join(map(str, RECT)), "--seconds", str(seconds),
                                 "--latency", str(args.latency), "--sound"] +
                                pause_options(args.pauses, args.minutes) + [out],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    period_ms = str(int(args.minutes * 60000 + paused_s * 1000))
    flashes = [subprocess.Popen([flash, ",".join(map(str, rect)), sink, str(first), period_ms, "2"],
                                stdout=subprocess.DEVNULL) for rect, sink, first in halves]
    for f in flashes:
        if f.wait() != 0:
            sys.exit("flashburst failed")
    stdout, stderr = recorder.communicate()
    if recorder.returncode != 0:
        sys.exit("vidlark-rec failed: " + stderr)
    return out, stdout, halves


def measure(out, halves, minutes):
    """Per source: the first white frame of its half and its burst, at the
    start and after `minutes`."""
    onsets, counted = loud_onsets(out), loud_onsets(out, by_stamps=False)
    x, y, w, h = RECT
    results = []
    for n, (rect, sink, _) in enumerate(halves):
        crop = (rect[2], rect[3], rect[0] - x, rect[1] - y) if len(halves) > 1 else None
        rises = white_rises(out, crop)
        mine = onsets[n::len(halves)]
        mine_counted = counted[n::len(halves)]
        if len(rises) != 2 or len(mine) != 2:
            sys.exit("%s: expected two flashes and two bursts, found %s and %s" % (sink, rises, onsets))
        results.append((sink, rises, mine, mine_counted))
    return results


def report(args, results, d, stdout):
    kind = "the null sink's monitor"
    if args.both:
        kind = "both sources mixed (vsink's monitor as the desktop, vmic's as the microphone)"
    rows = [
        "",
        "## Sound against picture (bench/avsync.py, %s)" % datetime.date.today().isoformat(),
        "",
        "320x240 at %d ms per frame with sound from %s, %.0f minutes%s; load average %s."
        % (args.latency, kind, args.minutes, ", %d pauses of 2 s" % args.pauses if args.pauses else "",
           os.getloadavg()[0]),
        "Offset = first loud sound minus first white frame (negative: sound first), the sound placed by its",
        "time stamps as players do; the last column counts samples instead.",
        "",
        "| source | moment | white frame s | burst s | offset ms | by samples ms |",
        "|---|---|---|---|---|---|",
    ]
    for sink, rises, onsets, counted in results:
        for i, moment in enumerate(["start", "after %g min" % args.minutes]):
            rows.append("| %s | %s | %.3f | %.3f | %+.0f | %+.0f |" % (
                sink, moment, rises[i], onsets[i], (onsets[i] - rises[i]) * 1000, (counted[i] - rises[i]) * 1000))
    rows += ["", "Track lengths: video %s s, audio %s s. %s" % (d.get("video"), d.get("audio"),
                                                                " ".join(stdout.split()))]
    return "\n".join(rows) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--latency", type=int, default=50)
    ap.add_argument("--both", action="store_true", help="the microphone and the desktop's sound mixed")
    ap.add_argument("--pauses", type=int, default=0, help="this many pauses of 2 s between the flashes")
    args = ap.parse_args()
    env = dict(os.environ)
    module = None
    with tempfile.TemporaryDirectory() as work:
        if args.both:
            env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
            sound_settings(env["XDG_CONFIG_HOME"])
            module = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=vmic"], check=True,
                                    capture_output=True, text=True).stdout.strip()
        try:
            out, stdout, halves = record(args, work, env)
            results = measure(out, halves, args.minutes)
            d = durations(out)
        finally:
            if module:
                subprocess.run(["pactl", "unload-module", module], check=False)
    text = report(args, results, d, stdout)
    print(text)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "RESULTS.md"), "a") as f:
        f.write(text)


if __name__ == "__main__":
    main()
