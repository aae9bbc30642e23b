#!/usr/bin/env python3
"""Benchmark: how far sound and picture are apart in a vidlark-rec recording.

Run inside the test desktop, from the repository root, after building:

    tests/desktop/with-desktop.sh python3 bench/avsync.py [--build-dir build] \
        [--minutes 10] [--latency 50]

`flashburst` (tests/media/flashburst) shows a black window over the recorded
area and, 2.5 s after the start and again after --minutes, turns it white
while a 1 kHz burst reaches the null sink "vsink" whose monitor is recorded,
both at the same monotonic moment. The recording is decoded: the offset is the
first loud sound sample minus the first white frame, in milliseconds (negative:
the sound comes first). One frame interval of picture lag is in the nature of
sampling the screen on a tick grid. Results are printed and appended to
bench/RESULTS.md.
"""
import argparse
import array
import datetime
import os
import subprocess
import sys
import tempfile

RECT = (600, 300, 320, 240)


def white_rises(path):
    graph = "movie=%s,signalstats" % path.replace(":", "\\\\:")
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--latency", type=int, default=50)
    args = ap.parse_args()
    rec = os.path.join(args.build_dir, "tools", "vidlark-rec", "vidlark-rec")
    flash = os.path.join(args.build_dir, "tests", "media", "flashburst")
    period_ms = args.minutes * 60000
    seconds = 2.5 + args.minutes * 60 + 3
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "sync.mp4")
        rect = ",".join(map(str, RECT))
        recorder = subprocess.Popen([rec, "--rect", rect, "--seconds", str(seconds), "--latency", str(args.latency),
                                     "--sound", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        subprocess.run([flash, rect, "vsink", "2500", str(int(period_ms)), "2"], check=True,
                       stdout=subprocess.DEVNULL)
        stdout, stderr = recorder.communicate()
        if recorder.returncode != 0:
            sys.exit("vidlark-rec failed: " + stderr)
        rises, onsets, counted = white_rises(out), loud_onsets(out), loud_onsets(out, by_stamps=False)
        d = durations(out)
    if len(rises) != 2 or len(onsets) != 2:
        sys.exit("expected two flashes and two bursts, found %s and %s" % (rises, onsets))
    offsets = [(a - v) * 1000 for v, a in zip(rises, onsets)]
    counted_offsets = [(a - v) * 1000 for v, a in zip(rises, counted)]
    rows = [
        "",
        "## Sound against picture (bench/avsync.py, %s)" % datetime.date.today().isoformat(),
        "",
        "320x240 at %d ms per frame with sound from the null sink's monitor, %.0f minutes; load average %s."
        % (args.latency, args.minutes, os.getloadavg()[0]),
        "Offset = first loud sound minus first white frame (negative: sound first), the sound placed by its",
        "time stamps as players do; the last column counts samples instead.",
        "",
        "| moment | white frame s | burst s | offset ms | by samples ms |",
        "|---|---|---|---|---|",
        "| start | %.3f | %.3f | %+.0f | %+.0f |" % (rises[0], onsets[0], offsets[0], counted_offsets[0]),
        "| after %.0f min | %.3f | %.3f | %+.0f | %+.0f |" % (args.minutes, rises[1], onsets[1], offsets[1],
                                                          counted_offsets[1]),
        "",
        "Track lengths: video %s s, audio %s s. %s" % (d.get("video"), d.get("audio"),
                                                       " ".join(stdout.split())),
    ]
    text = "\n".join(rows) + "\n"
    print(text)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "RESULTS.md"), "a") as f:
        f.write(text)


if __name__ == "__main__":
    main()
