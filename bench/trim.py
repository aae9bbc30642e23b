#!/usr/bin/env python3
"""How long a trim at both ends of a ten-minute 1920x1080 recording takes.

The recording is made without recording for ten minutes: a 20 s moving
pattern with a tone is encoded once with the engine's own x264 settings
(vidlark-rec --print-encoder-settings, 20 frames a second, AAC 160 kbit/s
stereo at 48 kHz) and joined to itself by stream copy into 600 s, so its key
frames and reordered frames are the encoder's. Each run cuts 3.3 s off the
start and 4.45 s off the end (neither on a key frame, so a head and a tail
are encoded again) with vidlark-trim; wall time and the process's CPU time,
median of the runs.

Usage: trim.py BUILD_DIR [--runs N] [--write]   (--write appends the table to bench/RESULTS.md)
"""
import argparse
import datetime
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CLIP_S = 20
TOTAL_S = 600
CUT_START_S = 3.3
CUT_END_S = 4.45


def encoder_params(build):
    out = subprocess.run([os.path.join(build, "tools", "vidlark-rec", "vidlark-rec"), "--print-encoder-settings"],
                         capture_output=True, text=True, check=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def make_recording(build, work):
    settings = encoder_params(build)
    clip = os.path.join(work, "clip.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=20", "-f",
                    "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", str(CLIP_S), "-c:v",
                    settings["encoder"], "-preset", settings["preset"], "-x264-params", settings["x264-params"],
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k", "-ac", "2", clip], check=True)
    listing = os.path.join(work, "list.txt")
    with open(listing, "w") as f:
        f.write("file 'clip.mp4'\n" * (TOTAL_S // CLIP_S))
    long_file = os.path.join(work, "long.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", listing, "-c", "copy",
                    "-movflags", "+faststart", long_file], check=True)
    return long_file


def duration_of(path):
    return float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                 path], capture_output=True, text=True, check=True).stdout)


def one_trim(build, source, target, end):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    subprocess.run([os.path.join(build, "trim", "vidlark-trim"), source, target, str(CUT_START_S),
                    "%.3f" % (end - CUT_END_S)], check=True, capture_output=True)
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--write", action="store_true")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vidlark-trim-bench-")
    try:
        source = make_recording(args.build, work)
        length = duration_of(source)
        size_mb = os.path.getsize(source) / 1e6
        target = os.path.join(work, "trimmed.mp4")
        runs = [one_trim(args.build, source, target, length) for _ in range(args.runs)]
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        kept = duration_of(target)
        load = os.getloadavg()
        table = ("| source | size MB | kept s | runs | wall s (median) | CPU s (median) |\n|---|---|---|---|---|---|\n"
                 "| %.1f s 1920x1080, 20 fps, AAC | %.0f | %.3f | %d | %.2f | %.2f |\n"
                 % (length, size_mb, kept, len(runs), wall, cpu))
        text = ("\n# Benchmark: trimming both ends of a ten-minute recording\n\nMeasured %s UTC by `bench/trim.py` "
                "on a 2-core machine; %.1f s cut from the start and %.2f s from the end, so a head and a tail are "
                "encoded again and the rest is copied. Load average (1, 5, 15 min) after: %.2f, %.2f, %.2f.\n\n%s"
                % (datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), CUT_START_S, CUT_END_S, *load, table))
        print(text)
        if args.write:
            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "RESULTS.md"), "a") as f:
                f.write(text)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
