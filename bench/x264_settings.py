#!/usr/bin/env python3
"""Weighs x264 settings against each other on the benchmark's four kinds of
content, on the same pictures.

    tests/desktop/with-desktop.sh python3 bench/x264_settings.py \\
        --settings "now=<x264-params>" --settings "fewer=<x264-params>" [--seconds 10]

Each kind of content (bench/counter.cpp, as bench/run.py draws it) is
recorded losslessly once at 1920x1080, 30 frames a second; that recording is
then encoded with each named set of x264 parameters (libx264, preset
veryfast, 4:2:0) and each result is read for its size and its SSIM against
the lossless pictures. Unlike run.py, where each recorder grabs the screen
on its own, both settings see exactly the same frames, so a difference in
size or SSIM is the settings' alone. The first set is the one the others
are judged against: at most 5 % larger at an SSIM within 0.005.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run  # noqa: E402  (the benchmark's content and helpers)

WIDTH, HEIGHT, RATE = 1920, 1080, 30


def lossless(work, counter, kind, seconds):
    """A lossless RGB recording of `seconds` of one kind of content."""
    out = os.path.join(work, f"lossless-{kind}.mkv")
    cmd = run.reference_cmd(WIDTH, HEIGHT, 1000 / RATE, out, slower=1, seconds=seconds)
    run.with_content(counter, kind, work, lambda _: subprocess.run(cmd, check=True))
    return out


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def encode(source, params, out):
    """Encodes the lossless recording with these x264 parameters; the CPU seconds it took."""
    before = children_cpu()
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", source, "-c:v", "libx264",
                    "-preset", "veryfast", "-x264-params", params, "-pix_fmt", "yuv420p", "-y", out], check=True)
    return children_cpu() - before


def ssim(encoded, source):
    """Mean SSIM of the encoded pictures against the lossless ones, both read as 4:2:0."""
    err = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", encoded, "-i", source, "-filter_complex",
                          "[1:v]format=yuv420p[ref];[0:v][ref]ssim", "-an", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    for line in err.splitlines():
        if "SSIM" in line and "All:" in line:
            return float(line.split("All:")[1].split()[0])
    sys.exit(f"x264_settings: no SSIM for {encoded}: {err.strip()[-300:]}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--settings", action="append", required=True, help="NAME=x264-params; the first is the base")
    ap.add_argument("--kinds", default=",".join(run.KINDS))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--output", default=os.path.join(HERE, "RESULTS.md"))
    args = ap.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("x264_settings: no DISPLAY; run inside tests/desktop/with-desktop.sh")
    settings = [s.split("=", 1) for s in args.settings]
    work = tempfile.mkdtemp(prefix="vidlark-x264-")
    rows = []
    try:
        counter = run.build_counter(work)
        for kind in args.kinds.split(","):
            source = lossless(work, counter, kind, args.seconds)
            for name, params in settings:
                out = os.path.join(work, f"{kind}-{name}.mp4")
                cpu = encode(source, params, out)
                rows.append((kind, name, os.path.getsize(out) / 1000 / args.seconds, ssim(out, source), cpu))
            os.unlink(source)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    base = {kind: (kb, s) for kind, name, kb, s, _ in rows if name == settings[0][0]}
    lines = ["", f"## x264 settings on the same pictures (bench/x264_settings.py, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())})",
             "", f"{args.seconds:g} s of each kind at {WIDTH}x{HEIGHT}, {RATE} frames a second, recorded losslessly "
             "once and encoded with each set (libx264, preset veryfast, 4:2:0). Judged against "
             f"`{settings[0][0]}`: at most 1.05 x its size at an SSIM within 0.005.", ""]
    lines += [f"- `{name}`: `{params}`" for name, params in settings]
    lines += ["", "| kind | settings | kB / s | size against the base | SSIM | CPU s to encode | within the rule |",
              "|---|---|---|---|---|---|---|"]
    for kind, name, kb, s, cpu in rows:
        bkb, bs = base[kind]
        within = kb <= 1.05 * bkb and s >= bs - 0.005
        lines.append(f"| {kind} | {name} | {kb:.1f} | {kb / bkb:.3f} | {s:.4f} | {cpu:.1f} | {'yes' if within else 'no'} |")
    text = "\n".join(lines) + "\n"
    print(text)
    with open(args.output, "a") as f:
        f.write(text)


if __name__ == "__main__":
    main()
