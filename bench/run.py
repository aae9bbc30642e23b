#!/usr/bin/env python3
"""Benchmark: vidlark-rec against ffmpeg's x11grab on the same X server.

Run inside the test desktop, from the repository root, after building:

    tests/desktop/with-desktop.sh python3 bench/run.py [--build-dir build] \
        [--runs 3] [--seconds 10] [--long 60]

For each area (1280x720, 1920x1080) and frame rate (20, 30 a second) both
recorders take turns (the one that goes first alternates), `--runs` times,
each recording `--seconds` of moving content (bench/counter.cpp) with the
same x264 settings. Reported are medians of:

  - CPU seconds per recorded second: the recorder's user+system time over its
    whole life (wait4), plus the X server's extra time while it ran (its
    /proc/<pid>/stat utime+stime delta minus what it spends on the content
    alone, measured beforehand);
  - frames missed: read from the time strip the content draws into every
    frame, decoded from the output file (moments expected over the span
    recorded minus distinct moments found);
  - start latency: from launching the recorder to the moment shown in the
    first frame;
  - stop latency: from SIGINT to the process's exit with a finished file;
  - peak memory: the recorder's maximum resident set (VmHWM).

With --long N, one more recording of N seconds at 1920x1080, 30 a second,
measures our stop latency after a long recording. Results go to
bench/RESULTS.md (and stdout). Only the standard library is used.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

BITS = 24
CELL = 40

# The x264 settings vidlark's engine derives from the program's video
# settings (media/CodecMap.cpp); ffmpeg gets exactly the same.
X264_PRESET = "veryfast"
X264_PARAMS = ("cabac=1:deblock=0,0:fast-pskip=1:partitions=i4x4,p8x8:me=hex:subme=3:merange=16:"
               "chroma-me=1:keyint=250:min-keyint=25:scenecut=40:ipratio=1.408:b-adapt=1:qcomp=0.60:"
               "qpmin=0:qpmax=69:qpstep=4:direct=spatial:crf=23:weightp=0:bframes=2:rc-lookahead=5:"
               "threads=2")

CLK_TCK = os.sysconf("SC_CLK_TCK")


def proc_cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def find_xserver():
    """The Xvfb of this desktop: the one whose log is in VIDLARK_DESKTOP_DIR."""
    desk = os.environ.get("VIDLARK_DESKTOP_DIR", "")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().split(b"\0")
            if not cmd or not cmd[0].endswith(b"Xvfb"):
                continue
            if desk and os.readlink(f"/proc/{pid}/fd/1").startswith(desk):
                return int(pid)
        except OSError:
            continue
    sys.exit("bench: cannot find this desktop's Xvfb (run inside tests/desktop/with-desktop.sh)")


def build_counter(workdir):
    exe = os.path.join(workdir, "counter")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-O2", "-std=c++17", "-fPIC", os.path.join(HERE, "counter.cpp"), "-o", exe] + flags,
                   check=True)
    return exe


def decode_moments(path, width):
    """The millisecond value shown in each frame (None where unreadable)."""
    w = min(width, BITS * CELL)
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-an", "-vf",
                          f"crop={w}:{2 * CELL}:0:0,format=gray", "-f", "rawvideo", "-"],
                         capture_output=True).stdout
    size = w * 2 * CELL
    values = []
    for off in range(0, len(out) - size + 1, size):
        frame = out[off:off + size]
        v = 0
        ok = True
        for i in range(BITS):
            x = i * CELL + CELL // 2
            top = frame[(CELL // 2) * w + x] > 128
            bottom = frame[(CELL + CELL // 2) * w + x] > 128
            if top == bottom:
                ok = False
                break
            v = (v << 1) | int(top)
        values.append(v if ok else None)
    return values


def missed_frames(values, interval_ms):
    good = [v for v in values if v is not None]
    if len(good) < 2:
        return None, 0, len(values)
    span = (good[-1] - good[0]) % (1 << BITS)
    expected = round(span / interval_ms) + 1
    distinct = len(set(good))
    return max(0, expected - distinct), span / 1000.0 + interval_ms / 1000.0, len(values) - len(good)


def run_one(cmd, xpid, seconds, outfile, interval_ms, width, x_base_rate):
    if os.path.exists(outfile):
        os.unlink(outfile)
    x0 = proc_cpu_seconds(xpid)
    t_spawn = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(seconds)
    t_sig = time.monotonic()
    os.kill(p.pid, signal.SIGINT)
    _, status, usage = os.wait4(p.pid, 0)
    t_exit = time.monotonic()
    p.returncode = os.waitstatus_to_exitcode(status)
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    x1 = proc_cpu_seconds(xpid)
    # ffmpeg ends with 255 after finishing the file on SIGINT.
    if p.returncode not in (0, 255) or not os.path.exists(outfile):
        raise RuntimeError(f"{cmd[0]} exited {p.returncode}: {err.strip()}")
    values = decode_moments(outfile, width)
    missed, recorded, unreadable = missed_frames(values, interval_ms)
    first = next((v for v in values if v is not None), None)
    start_ms = None
    if first is not None:
        spawn_ms = int(t_spawn * 1000) % (1 << BITS)
        start_ms = (first - spawn_ms) % (1 << BITS)
    x_share = max(0.0, (x1 - x0) - x_base_rate * (t_exit - t_spawn))
    cpu = usage.ru_utime + usage.ru_stime
    return {
        "cpu_per_s": (cpu + x_share) / recorded if recorded else None,
        "rec_cpu_per_s": cpu / recorded if recorded else None,
        "x_cpu_per_s": x_share / recorded if recorded else None,
        "frames": len(values),
        "missed": missed,
        "unreadable": unreadable,
        "start_ms": start_ms,
        "stop_ms": (t_exit - t_sig) * 1000,
        "peak_mb": usage.ru_maxrss / 1024.0,
        "size_mb": os.path.getsize(outfile) / 1e6,
    }


def ours_cmd(build, w, h, interval_ms, out, sound=False):
    return [os.path.join(build, "tools/vidlark-rec/vidlark-rec"), "--rect", f"0,0,{w},{h}", "--seconds", "100000",
            "--latency", str(interval_ms)] + (["--sound"] if sound else []) + [out]


def stream_durations(path):
    """(video seconds, audio seconds) as ffprobe reads them."""
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0",
                          path], capture_output=True, text=True).stdout
    d = {}
    for line in out.split():
        kind, _, value = line.partition(",")
        try:
            d[kind] = float(value)
        except ValueError:
            pass
    return d.get("video"), d.get("audio")


def ffmpeg_cmd(w, h, interval_ms, out):
    display = os.environ["DISPLAY"]
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab",
            "-framerate", f"1000/{interval_ms}", "-video_size", f"{w}x{h}", "-draw_mouse", "1",
            "-i", f"{display}+0,0", "-c:v", "libx264", "-preset", X264_PRESET, "-x264-params", X264_PARAMS,
            "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-y", out]


def median(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else None


def fmt(v, digits=2):
    return "n/a" if v is None else f"{v:.{digits}f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--long", type=float, default=60, help="seconds of the long recording (0: none)")
    ap.add_argument("--sizes", default="1280x720,1920x1080")
    ap.add_argument("--rates", default="20,30")
    ap.add_argument("--output", default=os.path.join(HERE, "RESULTS.md"))
    args = ap.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("bench: no DISPLAY; run inside tests/desktop/with-desktop.sh")
    build = os.path.abspath(args.build_dir)

    load_before = os.getloadavg()
    work = tempfile.mkdtemp(prefix="vidlark-bench-")
    counter = subprocess.Popen([build_counter(work)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        subprocess.run(["xdotool", "mousemove", "1900", "1060"], check=False)
        time.sleep(2)
        xpid = find_xserver()

        def content_only_rate(seconds=3.0):
            """What the X server spends on the content alone, per second."""
            b0, t0 = proc_cpu_seconds(xpid), time.monotonic()
            time.sleep(seconds)
            return (proc_cpu_seconds(xpid) - b0) / (time.monotonic() - t0)

        rows = []
        for size in args.sizes.split(","):
            w, h = (int(v) for v in size.split("x"))
            for rate in (int(r) for r in args.rates.split(",")):
                interval = {20: 50, 30: 33}.get(rate, round(1000 / rate))
                results = {"vidlark-rec": [], "ffmpeg": []}
                # Measured again for each block: the X server's own load
                # drifts over a long run.
                x_base_rate = content_only_rate()
                print(f"X server on the content alone: {x_base_rate:.3f} CPU s per s", flush=True)
                for run in range(args.runs):
                    order = ["vidlark-rec", "ffmpeg"] if run % 2 == 0 else ["ffmpeg", "vidlark-rec"]
                    for tool in order:
                        out = os.path.join(work, f"{tool}.mp4")
                        cmd = ours_cmd(build, w, h, interval, out) if tool == "vidlark-rec" else ffmpeg_cmd(w, h, interval, out)
                        r = run_one(cmd, xpid, args.seconds, out, interval, w, x_base_rate)
                        results[tool].append(r)
                        print(f"{size} {rate} fps run {run + 1} {tool}: " +
                              ", ".join(f"{k}={fmt(v) if isinstance(v, float) else v}" for k, v in r.items()), flush=True)
                for tool, rs in results.items():
                    rows.append((size, rate, tool, {k: median([r[k] for r in rs]) for k in rs[0]}))

        long_result = None
        if args.long > 0:
            x_base_rate = content_only_rate()
            out = os.path.join(work, "long.mp4")
            long_result = run_one(ours_cmd(build, 1920, 1080, 33, out, sound=True), xpid, args.long, out, 33, 1920,
                                  x_base_rate)
            long_result["video_s"], long_result["audio_s"] = stream_durations(out)
            print(f"long run: {long_result}", flush=True)
    finally:
        counter.terminate()
        counter.wait()
        shutil.rmtree(work, ignore_errors=True)

    lines = [
        "# Benchmark: vidlark-rec against ffmpeg x11grab",
        "",
        f"Measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} by `bench/run.py` on the test desktop "
        f"(Xvfb 1920x1080x24) of a {os.cpu_count()}-core machine; {args.runs} alternating runs of "
        f"{args.seconds:g} s each, medians. Both encode with libx264 preset `{X264_PRESET}` and the same "
        "x264 parameters (see run.py); vidlark-rec writes fragmented MP4 and finishes it with the index in "
        "front, ffmpeg writes MP4 with `+faststart`. The content scrolls a full-screen pattern 30 times a "
        "second and draws a millisecond time strip 125 times a second.",
        "",
        "CPU is the recorder's own time plus the X server's extra time while it ran, per second of video. "
        "Missed frames are read from the time strip in the decoded frames (moments expected over the "
        "recorded span minus distinct moments found). Start: launch to the moment in the first frame. "
        "Stop: SIGINT to exit with a finished file. Memory: peak resident set (VmHWM).",
        "",
        "| area | fps | recorder | CPU s / s (recorder + X) | frames | missed | start ms | stop ms | peak MB | file MB |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for size, rate, tool, m in rows:
        lines.append(f"| {size} | {rate} | {tool} | {fmt(m['cpu_per_s'])} ({fmt(m['rec_cpu_per_s'])} + "
                     f"{fmt(m['x_cpu_per_s'])}) | {fmt(m['frames'], 0)} | {fmt(m['missed'], 0)} | "
                     f"{fmt(m['start_ms'], 0)} | {fmt(m['stop_ms'], 0)} | {fmt(m['peak_mb'], 1)} | "
                     f"{fmt(m['size_mb'], 1)} |")
    lines.append("")
    load_after = os.getloadavg()
    lines.append(f"Load average (1, 5, 15 min) before: {load_before[0]:.2f}, {load_before[1]:.2f}, "
                 f"{load_before[2]:.2f}; after: {load_after[0]:.2f}, {load_after[1]:.2f}, {load_after[2]:.2f} "
                 "(above 2 the two cores were shared with other work).")
    lines.append("")
    lines.append("Ratios (vidlark-rec / ffmpeg): " + "; ".join(
        f"{size} {rate} fps CPU {fmt(a['cpu_per_s'] / b['cpu_per_s'] if a['cpu_per_s'] and b['cpu_per_s'] else None)}"
        f", memory {fmt(a['peak_mb'] / b['peak_mb'] if b['peak_mb'] else None)}"
        for (size, rate, _, a), (_, _, _, b) in zip(rows[0::2], rows[1::2])) + ".")
    if long_result:
        lines += ["", f"Long recording with sound, 1920x1080 at 30 fps for {args.long:g} s (vidlark-rec): stop "
                      f"{fmt(long_result['stop_ms'], 0)} ms, {long_result['frames']} frames, "
                      f"video {fmt(long_result['video_s'])} s, audio {fmt(long_result['audio_s'])} s, "
                      f"{fmt(long_result['missed'], 0)} missed, CPU {fmt(long_result['cpu_per_s'])} s/s, "
                      f"peak {fmt(long_result['peak_mb'], 1)} MB, file {fmt(long_result['size_mb'], 1)} MB."]
    text = "\n".join(lines) + "\n"
    print(text)
    # Other benchmarks keep their sections ("## ..." headings) below ours.
    kept = ""
    if os.path.exists(args.output):
        with open(args.output) as f:
            old = f.read()
        if "\n## " in old:
            kept = old[old.index("\n## "):]
    with open(args.output, "w") as f:
        f.write(text.rstrip("\n") + "\n" + kept)


if __name__ == "__main__":
    main()
