#!/usr/bin/env python3
"""Where vidlark-rec's time goes on one kind of content: a perf profile.

Run inside the test desktop, from the repository root, after building:

    tests/desktop/with-desktop.sh python3 bench/profile.py [--build-dir build] \
        [--kinds still,typing] [--seconds 10] [--rate 30] [--top 25]

For each kind (the content of bench/run.py) vidlark-rec records 1920x1080
while `perf record` samples it (all its threads, with call graphs); printed
are the shares of its samples by shared object and the top symbols, then the
X server's share of CPU over the same time. Needs perf (Debian's linux-perf).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import run


def perf_report(data, top, sort):
    out = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children", "--percent-limit", "0.5",
                          "--sort", sort, "-g", "none"], capture_output=True, text=True).stdout
    rows = [line for line in out.splitlines() if line.strip() and not line.startswith("#")]
    return rows[:top]


def profile_kind(bench, kind, args):
    def job(content):
        interval = run.interval_for(args.rate)
        out = os.path.join(bench.work, f"{kind}.mp4")
        data = os.path.join(bench.work, f"{kind}.perf")
        rec = subprocess.Popen(run.ours_cmd(bench.build, 1920, 1080, interval, out), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        # Past the encoder's start, so the profile shows the steady state:
        # x264 fills its pool of pictures over the first seconds (about
        # 120 MB at 1920x1080, touched for the first time in huge pages),
        # and the kernel's clearing of those pages was 12-15% of a still
        # profile that started at 1 s, none from 6 s on.
        time.sleep(6)
        x0 = run.proc_cpu_seconds(bench.xpid)
        subprocess.run(["perf", "record", "-q", "-g", "-F", "499", "-p", str(rec.pid), "-o", data, "--", "sleep",
                        str(args.seconds)], check=True, stdout=subprocess.DEVNULL)
        x1 = run.proc_cpu_seconds(bench.xpid)
        os.kill(rec.pid, signal.SIGINT)
        _, status, usage = os.wait4(rec.pid, 0)
        err = rec.stderr.read().decode(errors="replace").strip()
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"bench: vidlark-rec failed: {err}")
        print(f"== {kind}: vidlark-rec {usage.ru_utime + usage.ru_stime:.2f} CPU s over its life; "
              f"X server {x1 - x0:.2f} CPU s during the {args.seconds:g} s profiled")
        print("-- by shared object")
        print("\n".join(perf_report(data, args.top, "dso")))
        print("-- by symbol")
        print("\n".join(perf_report(data, args.top, "dso,sym")), flush=True)
    bench.with_content(kind, job)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(run.ROOT, "build"))
    ap.add_argument("--kinds", default=",".join(run.KINDS))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--rate", type=int, default=30)
    ap.add_argument("--top", type=int, default=25)
    args = ap.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("bench: no DISPLAY; run inside tests/desktop/with-desktop.sh")
    if not shutil.which("perf"):
        sys.exit("bench: perf is not installed (Debian's linux-perf)")
    # Bench wants the options of run.py; these are the ones it reads.
    bench = run.Bench(argparse.Namespace(build_dir=args.build_dir, load=0, ffmpeg_x264_params=""))
    try:
        for kind in args.kinds.split(","):
            profile_kind(bench, kind, args)
    finally:
        shutil.rmtree(bench.work, ignore_errors=True)


if __name__ == "__main__":
    main()
