#!/usr/bin/env python3
"""Benchmark: how far sound and picture are apart in a vidlark-rec recording.

Run inside the test desktop, from the repository root, after building:

    tests/desktop/with-desktop.sh python3 bench/avsync.py [--build-dir build] \
        [--minutes 10] [--latency 50] [--both] [--pauses N] [--every 30]

`flashburst` (tests/media/flashburst) shows a black window over the recorded
area and, 2.5 s after the start and again after --minutes, turns it white
while a 1 kHz burst reaches the null sink "vsink" whose monitor is recorded,
both at the same monotonic moment. The recording is decoded: the offset is the
first loud sound sample minus the first white frame, in milliseconds (negative:
the sound comes first). One frame interval of picture lag is in the nature of
sampling the screen on a tick grid. Results are printed and appended to
bench/RESULTS.md.

Between the two, a flash comes every --every seconds (not with --pauses,
whose pauses would swallow some). The drift is the median of the slopes
between every pair of flashes' offsets, in ms per hour: a burst that the
player could not get to the sink in time (a stall of the test desktop under
load) moves that flash's offset alone, and the median passes over it where a
line through the two ends would not. Flashes more than 5 ms off the median
line are counted.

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


def flash_period(args):
    """The flashes' period in ms and their count: every --every seconds from
    the start to --minutes, or only those two (with pauses, the second one
    --minutes of recording plus the pauses later)."""
    span_ms = int(args.minutes * 60000)
    if args.pauses or args.every <= 0 or span_ms % int(args.every * 1000):
        return span_ms + 2000 * args.pauses, 2
    return int(args.every * 1000), span_ms // int(args.every * 1000) + 1


def pair_flashes(rises, onsets):
    """Each white frame with the loud onset nearest to it (within 300 ms):
    an onset missing or extra elsewhere does not shift the others."""
    pairs = []
    for rise in rises:
        near = min(onsets, key=lambda onset: abs(onset - rise), default=None)
        if near is not None and abs(near - rise) < 0.3:
            pairs.append((rise, near))
    return pairs


def drift_per_hour(pairs):
    """The median of the slopes between all pairs of flashes (offset against
    time), in ms per hour, and how many flashes lie more than 5 ms off the
    line through the median offset with that slope."""
    points = [(rise, (onset - rise) * 1000) for rise, onset in pairs]
    slopes = sorted((b[1] - a[1]) / (b[0] - a[0]) for i, a in enumerate(points) for b in points[i + 1:])
    if not slopes:
        return None, 0
    slope = slopes[len(slopes) // 2]
    level = sorted(o - slope * t for t, o in points)[len(points) // 2]
    off = sum(1 for t, o in points if abs(o - (level + slope * t)) > 5)
    return slope * 3600, off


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
    period_ms, count = flash_period(args)
    flashes = [subprocess.Popen([flash, "--steady", ",".join(map(str, rect)), sink, str(first), str(period_ms), str(count)],
                                stdout=subprocess.DEVNULL) for rect, sink, first in halves]
    for f in flashes:
        if f.wait() != 0:
            sys.exit("flashburst failed")
    stdout, stderr = recorder.communicate()
    if recorder.returncode != 0:
        sys.exit("vidlark-rec failed: " + stderr)
    return out, stdout, halves


def measure(out, halves):
    """Per source: its flashes' white frames paired with their bursts, placed
    by time stamps and counted by samples."""
    onsets, counted = loud_onsets(out), loud_onsets(out, by_stamps=False)
    x, y, w, h = RECT
    results = []
    for rect, sink, _ in halves:
        crop = (rect[2], rect[3], rect[0] - x, rect[1] - y) if len(halves) > 1 else None
        rises = white_rises(out, crop)
        pairs, pairs_counted = pair_flashes(rises, onsets), pair_flashes(rises, counted)
        if len(pairs) < 2 or pairs[0][0] != rises[0] or pairs[-1][0] != rises[-1] or len(pairs_counted) != len(pairs):
            sys.exit("%s: flashes %s and bursts %s do not pair up at both ends" % (sink, rises, onsets))
        results.append((sink, pairs, pairs_counted))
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
    for sink, pairs, counted in results:
        for i, moment in ((0, "start"), (-1, "after %g min" % args.minutes)):
            rise, onset = pairs[i]
            rows.append("| %s | %s | %.3f | %.3f | %+.0f | %+.0f |" % (
                sink, moment, rise, onset, (onset - rise) * 1000, (counted[i][1] - rise) * 1000))
    for sink, pairs, _ in results:
        if len(pairs) > 2:
            drift, off = drift_per_hour(pairs)
            rows.append("")
            rows.append("%s: drift %+.1f ms per hour over %d flashes, %d of them more than 5 ms off that line; offsets ms: %s"
                        % (sink, drift, len(pairs), off, " ".join("%+.0f" % ((o - r) * 1000) for r, o in pairs)))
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
    ap.add_argument("--every", type=float, default=30, help="seconds between flashes (0: only at both ends)")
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
            results = measure(out, halves)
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
