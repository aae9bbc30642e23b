#!/usr/bin/env python3
"""Benchmark: vidlark-rec against ffmpeg's x11grab on the same X server.

Run inside the test desktop, from the repository root, after building:

    tests/desktop/with-desktop.sh python3 bench/run.py [--build-dir build] \
        [--runs 3] [--seconds 10] [--long 60] [--kinds still,typing,partial,full]

Four kinds of screen content (bench/counter.cpp), each recorded by both
recorders taking turns (the one that goes first alternates), `--runs` times,
`--seconds` each, with the same x264 settings (asked from
`vidlark-rec --print-encoder-settings`):

  - still: nothing changes but a small time strip, every 700 ms;
  - typing: about ten characters a second appear in an editor-like window,
    behind a caret that blinks twice a second;
  - partial: a 640x360 moving picture in an otherwise still screen;
  - full: a scrolling full-screen pattern.

still, typing and partial record 1920x1080 at --kind-rate frames a second;
full records every area of --sizes at every rate of --rates. Reported are
medians of:

  - CPU seconds per recorded second (of video, as ffprobe reads the file's
    duration): the recorder's user+system time over its whole life (wait4),
    plus the X server's extra time while it ran (its /proc/<pid>/stat
    utime+stime delta minus what it spends on the content alone, measured
    beforehand);
  - frames in the file;
  - frames missed, read from the time strip decoded from the file: in full
    and partial the strip changes faster than any tick, so it is the moments
    expected over the span recorded minus the distinct moments found; in
    still and typing the strip changes with the content, so it is the changes
    lost (below) plus those that first appear in the file more than 1 1/3
    frame intervals after they were drawn (a tick that showed old content);
  - changes lost: strip values that stayed on screen for at least one frame
    interval (from the content's log of what it drew and when, after a round
    trip to the X server, it was on the screen) within the
    recorded span, yet appear in no frame of the file. With a variable frame
    rate this is what catches a changed moment dropped as "unchanged";
  - start latency (full and partial): from launching the recorder to the
    moment shown in the first frame;
  - stop latency: from SIGINT to the process's exit with a finished file;
  - peak memory: the recorder's maximum resident set (VmHWM);
  - size: the file's bytes per second of video;
  - SSIM: from a separate, shorter recording of each recorder (--quality-seconds)
    while ffmpeg records the same screen losslessly beside it (libx264rgb,
    -qp 0): the frames of the two files that show the same strip value show
    the same moment, and their mean SSIM (ffmpeg's ssim filter, in RGB, each
    file decoded with the colour matrix it was written with) is how close the
    recording is to what was on the screen. Both recorders are read against
    such a reference, so their figures compare at the same content.

With --load N, N busy loops at the recorders' priority run for the benchmark's
whole duration, and the content program runs a few nice levels above them
(where allowed), so that what is missed is the recorders' doing.

With --long N, one more recording of N seconds of full motion at 1920x1080,
30 a second, with sound, measures our stop latency after a long recording.
Results go to bench/RESULTS.md (and stdout); other "## " sections of that
file are kept. Only the standard library is used.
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
WRAP = 1 << BITS

# Kinds of content: whether the strip changes faster than any recorder ticks
# (then a repeated value is a missed frame), and the goal for our CPU per
# recorded second as a share of ffmpeg's.
KINDS = {
    "still": {"fast_strip": False, "goal": 0.1},
    "typing": {"fast_strip": False, "goal": 0.3},
    "partial": {"fast_strip": True, "goal": 0.6},
    "full": {"fast_strip": True, "goal": 0.9},
}

# A change of encoder settings may make files at most this much larger
# (ours against ffmpeg's, per second of video) at equal quality: SSIM
# within QUALITY_SSIM_MARGIN.
QUALITY_SIZE_RATIO = 1.05
QUALITY_SSIM_MARGIN = 0.005

# The content logs when each change was on the screen to the millisecond; a
# change counts as shown for a tick only with this much to spare.
SHOWN_MARGIN_MS = 2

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


def encoder_settings(build):
    """What the engine hands to the encoder, from the program itself."""
    out = subprocess.run([os.path.join(build, "tools/vidlark-rec/vidlark-rec"), "--print-encoder-settings"],
                         check=True, capture_output=True, text=True).stdout
    settings = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    missing = {"encoder", "preset", "x264-params"} - settings.keys()
    if missing:
        sys.exit(f"bench: vidlark-rec --print-encoder-settings did not say {', '.join(sorted(missing))}")
    return settings


# Under --load the content program runs this many nice levels above the
# recorders and the busy loops (where the system allows it): a recorder is
# measured on what it misses, not on a content that did not get to draw.
CONTENT_FAVOUR = 5


def favour(pid):
    """Raise a process's priority by CONTENT_FAVOUR nice levels, or say why not."""
    try:
        os.setpriority(os.PRIO_PROCESS, pid, os.getpriority(os.PRIO_PROCESS, 0) - CONTENT_FAVOUR)
    except OSError as e:
        print(f"bench: the content program keeps the recorders' priority ({e}); under load it may draw late",
              file=sys.stderr)


class Content:
    """bench/counter running one kind of content, with its log of strip values."""

    def __init__(self, exe, kind, workdir, favoured=False):
        self.log = os.path.join(workdir, f"strip-{kind}.log")
        self.proc = subprocess.Popen([exe, "--kind", kind, "--log", self.log], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        if favoured:
            favour(self.proc.pid)
        words = self.proc.stdout.readline().split()
        if len(words) != 4 or words[0] != "strip":
            self.stop()
            sys.exit(f"bench: the content program did not say where its strip is ({words})")
        self.x, self.y, self.cell = (int(w) for w in words[1:])

    def drawn(self, first_ms, last_ms):
        """(strip value, when it was on the screen) drawn between the two moments, in order (full ms)."""
        values = []
        with open(self.log) as f:
            for line in f:
                words = line.split()
                if len(words) == 2 and first_ms <= int(words[0]) <= last_ms:
                    values.append((int(words[0]), int(words[1])))
        return values

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def with_content(exe, kind, workdir, job, favoured=False):
    """Runs job(content) while one kind of content is on the screen, the
    pointer in the corner and the content settled."""
    content = Content(exe, kind, workdir, favoured)
    try:
        subprocess.run(["xdotool", "mousemove", "1900", "1060"], check=False)
        time.sleep(2)
        return job(content)
    finally:
        content.stop()


def decode_moments(path, content, width):
    """The strip value shown in each frame of the file (None where unreadable).

    Every frame in the file is decoded once (no frames are duplicated or
    dropped to make a constant rate)."""
    cell = content.cell
    w = min(width - content.x, BITS * cell)
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-an", "-fps_mode", "passthrough", "-vf",
                          f"crop={w}:{2 * cell}:{content.x}:{content.y},format=gray", "-f", "rawvideo", "-"],
                         capture_output=True).stdout
    size = w * 2 * cell
    values = []
    for off in range(0, len(out) - size + 1, size):
        frame = out[off:off + size]
        v = 0
        ok = True
        for i in range(BITS):
            x = i * cell + cell // 2
            top = frame[(cell // 2) * w + x] > 128
            bottom = frame[(cell + cell // 2) * w + x] > 128
            if top == bottom:
                ok = False
                break
            v = (v << 1) | int(top)
        values.append(v if ok else None)
    return values


def frame_times_ms(path):
    """Presentation times of the video frames in milliseconds, in order."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                          "-of", "csv=p=0", path], capture_output=True, text=True).stdout
    times = []
    for line in out.split():
        try:
            times.append(float(line.strip(",")) * 1000.0)
        except ValueError:
            pass
    return sorted(times)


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


def unwrap(v, ref_ms):
    """A 24-bit strip value as full milliseconds, taken as the first such moment after ref_ms."""
    return ref_ms + (v - ref_ms) % WRAP


def missed_ticks(values, interval_ms):
    """For a strip faster than the ticks: (missed, span s) over the recorded span."""
    good = [v for v in values if v is not None]
    if len(good) < 2:
        return None, None
    span = (good[-1] - good[0]) % WRAP
    expected = round(span / interval_ms) + 1
    return max(0, expected - len(set(good))), span / 1000.0 + interval_ms / 1000.0


def changes_lost_and_late(found, times_ms, drawn, interval_ms):
    """Changes shown for at least a tick but missing in the file, and changes that arrived late.

    found: full-ms strip values per frame (None where unreadable); times_ms:
    the frames' presentation times (or None when they do not line up with
    the decoded frames); drawn: (value, when on screen) of every value the
    content drew, in order."""
    seen = [v for v in found if v is not None]
    if not seen:
        return None, None, None
    lo, hi = min(seen), max(seen)
    on_screen = dict(drawn)
    # Surely on the screen from when the content saw it there until the next
    # value was taken (that one cannot be there earlier).
    shown = [a for (a, at), (b, _) in zip(drawn, drawn[1:])
             if lo <= a <= hi and b - at >= interval_ms + SHOWN_MARGIN_MS]
    present = set(seen)
    lost = sum(1 for v in shown if v not in present)
    if times_ms is None:
        return len(shown), lost, None
    # How long after its drawing each change first appears. The smallest lag
    # is a change drawn just before a tick; one drawn just after waits almost
    # a whole interval. More than 1 1/3 intervals beyond the smallest means a
    # tick passed that showed the old picture.
    first_at = {}
    for v, t in zip(found, times_ms):
        if v is not None and v not in first_at:
            first_at[v] = t
    # The first value may have been drawn long before the recording began.
    lags = [first_at[v] - on_screen[v] for v in shown if v in first_at and v != lo]
    if not lags:
        return len(shown), lost, 0
    base = min(lags)
    late = sum(1 for lag in lags if lag - base > interval_ms * 4 / 3)
    return len(shown), lost, late


def measure_file(outfile, content, width, interval_ms, fast_strip, t_spawn, t_sig):
    """Everything read back from one recording."""
    values = decode_moments(outfile, content, width)
    ref = int(t_spawn * 1000) - 5000
    found = [None if v is None else unwrap(v, ref) for v in values]
    times = frame_times_ms(outfile)
    if len(times) != len(values):
        print(f"bench: {len(times)} frame times for {len(values)} decoded frames; lateness not measured",
              file=sys.stderr)
        times = None
    drawn = content.drawn(int(t_spawn * 1000) - 2000, int(t_sig * 1000) + 2000)
    changes, lost, late = changes_lost_and_late(found, times, drawn, interval_ms)
    video_s, _ = stream_durations(outfile)
    r = {"frames": len(values), "unreadable": sum(1 for v in values if v is None), "video_s": video_s,
         "changes": changes, "lost": lost, "late": late, "start_ms": None}
    if fast_strip:
        r["missed"], span = missed_ticks(values, interval_ms)
        first = next((v for v in found if v is not None), None)
        if first is not None:
            r["start_ms"] = first - int(t_spawn * 1000)
        if not video_s:
            r["video_s"] = span
    else:
        r["missed"] = None if lost is None or late is None else lost + late
    return r


def run_one(cmd, xpid, seconds, outfile, content, width, interval_ms, fast_strip, x_base_rate):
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
    r = measure_file(outfile, content, width, interval_ms, fast_strip, t_spawn, t_sig)
    x_share = max(0.0, (x1 - x0) - x_base_rate * (t_exit - t_spawn))
    cpu = usage.ru_utime + usage.ru_stime
    recorded = r["video_s"]
    r.update({
        "cpu_per_s": (cpu + x_share) / recorded if recorded else None,
        "rec_cpu_per_s": cpu / recorded if recorded else None,
        "x_cpu_per_s": x_share / recorded if recorded else None,
        "stop_ms": (t_exit - t_sig) * 1000,
        "peak_mb": usage.ru_maxrss / 1024.0,
        "size_mb": os.path.getsize(outfile) / 1e6,
        "kb_per_s": os.path.getsize(outfile) / 1000.0 / recorded if recorded else None,
        "ssim": None,
        "ssim_frames": None,
    })
    return r


def ours_cmd(build, w, h, interval_ms, out, sound=False):
    return [os.path.join(build, "tools/vidlark-rec/vidlark-rec"), "--rect", f"0,0,{w},{h}", "--seconds", "100000",
            "--latency", str(interval_ms)] + (["--sound"] if sound else []) + [out]


def ffmpeg_cmd(enc, w, h, interval_ms, out):
    display = os.environ["DISPLAY"]
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab",
            "-framerate", f"1000/{interval_ms}", "-video_size", f"{w}x{h}", "-draw_mouse", "1",
            "-i", f"{display}+0,0", "-c:v", enc["encoder"], "-preset", enc["preset"],
            "-x264-params", enc["x264-params"], "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-y", out]


# The lossless reference ticks this much slower than the recorder: with the
# same period the two would grab at a fixed offset, which for a strip that
# changes every 8 ms pairs either every frame or none; a period 1/8 longer
# walks through the offsets and pairs about one frame in four or five.
REFERENCE_SLOWER = 9 / 8


def reference_cmd(w, h, interval_ms, out, slower=REFERENCE_SLOWER, seconds=None):
    """ffmpeg recording the screen losslessly in RGB: what the recorders' files are read against."""
    display = os.environ["DISPLAY"]
    length = ["-t", f"{seconds:g}"] if seconds else []
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab",
            "-framerate", f"1000/{interval_ms * slower:g}", "-video_size", f"{w}x{h}", "-draw_mouse", "1",
            "-i", f"{display}+0,0"] + length + ["-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast", "-y", out]


def first_frames(values):
    """Index of the first frame that shows each strip value."""
    first = {}
    for i, v in enumerate(values):
        if v is not None:
            first.setdefault(v, i)
    return first


def select_filter(indices):
    return "select='" + "+".join(f"eq(n,{i})" for i in indices) + "',setpts=N/(30*TB),format=gbrp"


def ssim_of(path, reference, content, width, workdir):
    """Mean SSIM of the file's frames against the reference's frames of the same moments, and how many."""
    ours = first_frames(decode_moments(path, content, width))
    theirs = first_frames(decode_moments(reference, content, width))
    pairs = sorted((i, theirs[v]) for v, i in ours.items() if v in theirs)
    if not pairs:
        print(f"bench: no moment of {path} is in the lossless reference; no SSIM", file=sys.stderr)
        return None, 0
    # Both files hold the moments in the order they were on the screen.
    if any(b[1] <= a[1] for a, b in zip(pairs, pairs[1:])):
        print(f"bench: {path} and the lossless reference show moments in different orders; no SSIM",
              file=sys.stderr)
        return None, 0
    graph = os.path.join(workdir, "ssim.filter")
    with open(graph, "w") as f:
        f.write(f"[0:v]{select_filter(p[0] for p in pairs)}[a];[1:v]{select_filter(p[1] for p in pairs)}[b];"
                "[a][b]ssim")
    err = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", path, "-i", reference, "-filter_complex_script",
                          graph, "-an", "-f", "null", "-"], capture_output=True, text=True).stderr
    for line in err.splitlines():
        if "SSIM" in line and "All:" in line:
            return float(line.split("All:")[1].split()[0]), len(pairs)
    print(f"bench: no SSIM from ffmpeg for {path}: {err.strip()[-300:]}", file=sys.stderr)
    return None, len(pairs)


def median(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else None


def fmt(v, digits=2):
    return "n/a" if v is None else f"{v:.{digits}f}"


def interval_for(rate):
    return {20: 50, 30: 33}.get(rate, round(1000 / rate))


def blocks_for(args):
    """(kind, width, height, rate) of every block of alternating runs."""
    blocks = []
    for kind in args.kinds.split(","):
        if kind not in KINDS:
            sys.exit(f"bench: unknown kind {kind} (known: {', '.join(KINDS)})")
        if kind == "full":
            for size in args.sizes.split(","):
                w, h = (int(v) for v in size.split("x"))
                blocks += [(kind, w, h, int(r)) for r in args.rates.split(",")]
        else:
            blocks.append((kind, 1920, 1080, args.kind_rate))
    return blocks


def run_block(bench, content, kind, w, h, rate):
    """Both recorders in turn, --runs times; their medians."""
    interval = interval_for(rate)
    fast = KINDS[kind]["fast_strip"]
    x_base_rate = bench.content_only_rate()
    print(f"{kind}: X server on the content alone: {x_base_rate:.3f} CPU s per s", flush=True)
    results = {"vidlark-rec": [], "ffmpeg": []}
    for run in range(bench.args.runs):
        order = ["vidlark-rec", "ffmpeg"] if run % 2 == 0 else ["ffmpeg", "vidlark-rec"]
        for tool in order:
            out = os.path.join(bench.work, f"{tool}.mp4")
            cmd = (ours_cmd(bench.build, w, h, interval, out) if tool == "vidlark-rec"
                   else ffmpeg_cmd(bench.ffmpeg_enc, w, h, interval, out))
            r = run_one(cmd, bench.xpid, bench.args.seconds, out, content, w, interval, fast, x_base_rate)
            results[tool].append(r)
            print(f"{kind} {w}x{h} {rate} fps run {run + 1} {tool}: " +
                  ", ".join(f"{k}={fmt(v) if isinstance(v, float) else v}" for k, v in r.items()), flush=True)
    rows = [(kind, f"{w}x{h}", rate, tool, {k: median([r[k] for r in rs]) for k in rs[0]})
            for tool, rs in results.items()]
    if bench.args.quality_seconds > 0:
        for _, _, _, tool, m in rows:
            out = os.path.join(bench.work, f"{tool}-quality.mp4")
            cmd = (ours_cmd(bench.build, w, h, interval, out) if tool == "vidlark-rec"
                   else ffmpeg_cmd(bench.ffmpeg_enc, w, h, interval, out))
            m["ssim"], m["ssim_frames"] = quality_run(bench, cmd, out, content, w, h, interval)
            print(f"{kind} {w}x{h} {rate} fps {tool}: SSIM {fmt(m['ssim'], 4)} over {m['ssim_frames']} frames",
                  flush=True)
    return rows


def interrupt(proc, what):
    """SIGINT, then the exit of a recorder that must have finished its file."""
    proc.send_signal(signal.SIGINT)
    proc.wait()
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    # ffmpeg ends with 255 after finishing the file on SIGINT.
    if proc.returncode not in (0, 255):
        raise RuntimeError(f"{what} exited {proc.returncode}: {err.strip()}")


def quality_run(bench, cmd, out, content, w, h, interval):
    """(SSIM, frames compared) of a short recording by cmd against a lossless one made beside it."""
    reference = os.path.join(bench.work, "reference.mkv")
    for path in (out, reference):
        if os.path.exists(path):
            os.unlink(path)
    spawn = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    ref = subprocess.Popen(reference_cmd(w, h, interval, reference), **spawn)
    try:
        # The reference is running before the recorder's first frame.
        time.sleep(1.0)
        rec = subprocess.Popen(cmd, **spawn)
        time.sleep(bench.args.quality_seconds)
        interrupt(rec, cmd[0])
    finally:
        interrupt(ref, "the lossless reference (ffmpeg)")
    return ssim_of(out, reference, content, w, bench.work)


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build_dir)
        self.enc = encoder_settings(self.build)
        # ffmpeg encodes as we do, unless told to keep other settings: a
        # change to ours is then weighed against the settings before it.
        self.ffmpeg_enc = dict(self.enc)
        if args.ffmpeg_x264_params:
            self.ffmpeg_enc["x264-params"] = args.ffmpeg_x264_params
        self.work = tempfile.mkdtemp(prefix="vidlark-bench-")
        self.counter = build_counter(self.work)
        self.xpid = find_xserver()

    def content_only_rate(self, seconds=3.0):
        """What the X server spends on the content alone, per second."""
        b0, t0 = proc_cpu_seconds(self.xpid), time.monotonic()
        time.sleep(seconds)
        return (proc_cpu_seconds(self.xpid) - b0) / (time.monotonic() - t0)

    def with_content(self, kind, job):
        return with_content(self.counter, kind, self.work, job, favoured=self.args.load > 0)

    def run(self):
        rows = []
        blocks = blocks_for(self.args)
        for kind in dict.fromkeys(b[0] for b in blocks):
            mine = [b for b in blocks if b[0] == kind]
            rows += self.with_content(kind, lambda c, mine=mine: [row for b in mine for row in run_block(self, c, *b)])
        long_result = None
        if self.args.long > 0:
            long_result = self.with_content("full", self.long_run)
        return rows, long_result

    def long_run(self, content):
        x_base_rate = self.content_only_rate()
        out = os.path.join(self.work, "long.mp4")
        r = run_one(ours_cmd(self.build, 1920, 1080, 33, out, sound=True), self.xpid, self.args.long, out,
                    content, 1920, 33, True, x_base_rate)
        r["audio_s"] = stream_durations(out)[1]
        print(f"long run: {r}", flush=True)
        return r


def ratio(a, b):
    return a / b if a is not None and b else None


def quality_met(ours, theirs):
    """Our file no more than QUALITY_SIZE_RATIO times ffmpeg's, at an SSIM no lower beyond the margin."""
    if None in (ours["kb_per_s"], theirs["kb_per_s"], ours["ssim"], theirs["ssim"]):
        return None
    return (ours["kb_per_s"] <= theirs["kb_per_s"] * QUALITY_SIZE_RATIO
            and ours["ssim"] >= theirs["ssim"] - QUALITY_SSIM_MARGIN)


def goals_lines(rows):
    """One line per kind: the CPU ratio against its goal, misses and lost changes against ffmpeg's."""
    lines = ["| kind | area, fps | CPU ours / ffmpeg | goal | CPU goal met | missed ours / ffmpeg | no more missed "
             "| changes lost ours / ffmpeg | every change in the file | size ours / ffmpeg | SSIM ours / ffmpeg "
             f"| at most {QUALITY_SIZE_RATIO:g} x the size at equal SSIM |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    pairs = {}
    for kind, size, rate, tool, m in rows:
        pairs.setdefault((kind, size, rate), {})[tool] = m
    yes_no = {True: "yes", False: "no", None: "n/a"}
    for kind in KINDS:
        mine = [(k, s, r) for (k, s, r) in pairs if k == kind]
        if not mine:
            continue
        # Full motion is judged where it is hardest: the largest area at the highest rate.
        key = max(mine, key=lambda k: (int(k[1].split("x")[0]), k[2]))
        ours, theirs = pairs[key]["vidlark-rec"], pairs[key]["ffmpeg"]
        q = ratio(ours["cpu_per_s"], theirs["cpu_per_s"])
        goal = KINDS[kind]["goal"]
        fewer = None if ours["missed"] is None or theirs["missed"] is None else ours["missed"] <= theirs["missed"]
        complete = None if ours["lost"] is None else ours["lost"] == 0
        lines.append(f"| {kind} | {key[1]}, {key[2]} | {fmt(q)} | <= {goal:g} | "
                     f"{yes_no[None if q is None else q <= goal]} | "
                     f"{fmt(ours['missed'], 0)} / {fmt(theirs['missed'], 0)} | {yes_no[fewer]} | "
                     f"{fmt(ours['lost'], 0)} / {fmt(theirs['lost'], 0)} | {yes_no[complete]} | "
                     f"{fmt(ours['kb_per_s'], 0)} / {fmt(theirs['kb_per_s'], 0)} kB/s | "
                     f"{fmt(ours['ssim'], 4)} / {fmt(theirs['ssim'], 4)} | {yes_no[quality_met(ours, theirs)]} |")
    return lines


def report(args, enc, ffmpeg_enc, rows, long_result, load_before):
    lines = [
        "# Benchmark: vidlark-rec against ffmpeg x11grab",
        "",
        f"Measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} by `bench/run.py` on the test desktop "
        f"(Xvfb 1920x1080x24) of a {os.cpu_count()}-core machine; {args.runs} alternating runs of "
        f"{args.seconds:g} s each, medians. Both encode with {enc['encoder']} preset `{enc['preset']}` and "
        "the x264 parameters `vidlark-rec --print-encoder-settings` prints; vidlark-rec writes fragmented MP4 "
        "and finishes it with the index in front, ffmpeg writes MP4 with `+faststart`."
        + ("" if ffmpeg_enc == enc else
           f" vidlark-rec's x264 parameters are `{enc['x264-params']}`; ffmpeg kept `{ffmpeg_enc['x264-params']}`."),
        "",
        "Content (bench/counter.cpp): still = a still full-screen pattern where only a small time strip "
        "(288x24 pixels) changes every 700 ms; typing = about 10 characters a second and a caret blinking "
        "twice a second in a 1000x560 editor-like window, the strip changing with them; partial = a 640x360 "
        "picture moving 30 times a second in the middle of a still screen, the strip in it 125 times a second; "
        "full = a full-screen pattern scrolling 30 times a second, the strip 125 times a second.",
        "",
        "CPU is the recorder's own time plus the X server's extra time while it ran, per second of video in the "
        "file. Frames: in the file. Missed: full and partial, moments expected over the recorded span minus "
        "distinct moments found in the strip; still and typing, changes lost plus changes that first appear "
        "more than 1 1/3 frame intervals after they were drawn. Changes lost: strip values that stayed on screen "
        "for at least a frame interval within the recorded span but are in no frame of the file (of how many "
        "such changes). Start: launch to the moment in the first frame. Stop: SIGINT to exit with a finished "
        "file. Memory: peak resident set (VmHWM).",
        "",
        "Size: the file's kilobytes per second of video. SSIM: a separate recording of "
        f"{args.quality_seconds:g} s by each recorder while ffmpeg recorded the screen losslessly beside it; the "
        "mean SSIM (RGB, each file decoded with its own colour matrix) of the frames that show the same moment "
        "in both (how many in brackets).",
        "",
    ]
    if args.load:
        lines += [f"Under load: {args.load} busy loops at the recorders' priority ran throughout; the content "
                  f"program ran {CONTENT_FAVOUR} nice levels above them.", ""]
    lines += [
        "| kind | area | fps | recorder | CPU s / s (recorder + X) | frames | video s | missed | changes lost "
        "| start ms | stop ms | peak MB | file MB | kB / s | SSIM (frames) |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for kind, size, rate, tool, m in rows:
        lines.append(f"| {kind} | {size} | {rate} | {tool} | {fmt(m['cpu_per_s'])} ({fmt(m['rec_cpu_per_s'])} + "
                     f"{fmt(m['x_cpu_per_s'])}) | {fmt(m['frames'], 0)} | {fmt(m['video_s'])} | "
                     f"{fmt(m['missed'], 0)} | {fmt(m['lost'], 0)} of {fmt(m['changes'], 0)} | "
                     f"{fmt(m['start_ms'], 0)} | {fmt(m['stop_ms'], 0)} | {fmt(m['peak_mb'], 1)} | "
                     f"{fmt(m['size_mb'], 1)} | {fmt(m['kb_per_s'], 0)} | {fmt(m['ssim'], 4)} ({fmt(m['ssim_frames'], 0)}) |")
    load_after = os.getloadavg()
    lines += ["", f"Load average (1, 5, 15 min) before: {load_before[0]:.2f}, {load_before[1]:.2f}, "
              f"{load_before[2]:.2f}; after: {load_after[0]:.2f}, {load_after[1]:.2f}, {load_after[2]:.2f} "
              "(above 2 the two cores were shared with other work).", "",
              "Goals: our CPU per second as a share of ffmpeg's; no more missed frames than ffmpeg; no change "
              "lost (medians of the runs); files no more than "
              f"{(QUALITY_SIZE_RATIO - 1) * 100:.0f}% larger per second than ffmpeg's at equal SSIM "
              f"(within {QUALITY_SSIM_MARGIN:g}):", ""]
    lines += goals_lines(rows)
    if long_result:
        lines += ["", f"Long recording with sound, full motion 1920x1080 at 30 fps for {args.long:g} s "
                      f"(vidlark-rec): stop {fmt(long_result['stop_ms'], 0)} ms, {long_result['frames']} frames, "
                      f"video {fmt(long_result['video_s'])} s, audio {fmt(long_result['audio_s'])} s, "
                      f"{fmt(long_result['missed'], 0)} missed, CPU {fmt(long_result['cpu_per_s'])} s/s, "
                      f"peak {fmt(long_result['peak_mb'], 1)} MB, file {fmt(long_result['size_mb'], 1)} MB."]
    return "\n".join(lines) + "\n"


def write_results(path, text):
    # Other benchmarks keep their sections ("## ..." headings) below ours.
    kept = ""
    if os.path.exists(path):
        with open(path) as f:
            old = f.read()
        if "\n## " in old:
            kept = old[old.index("\n## "):]
    with open(path, "w") as f:
        f.write(text.rstrip("\n") + "\n" + kept)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--long", type=float, default=60, help="seconds of the long recording (0: none)")
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--sizes", default="1280x720,1920x1080", help="areas of the full-motion kind")
    ap.add_argument("--rates", default="20,30", help="frame rates of the full-motion kind")
    ap.add_argument("--kind-rate", type=int, default=30, help="frame rate of the other kinds")
    ap.add_argument("--quality-seconds", type=float, default=5,
                    help="seconds of each recording whose SSIM is read against a lossless one (0: none)")
    ap.add_argument("--load", type=int, default=0, help="busy loops running beside the recorders")
    ap.add_argument("--ffmpeg-x264-params", default="",
                    help="x264 parameters for ffmpeg instead of ours (to weigh a change against the old settings)")
    ap.add_argument("--output", default=os.path.join(HERE, "RESULTS.md"))
    args = ap.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("bench: no DISPLAY; run inside tests/desktop/with-desktop.sh")
    load_before = os.getloadavg()
    bench = Bench(args)
    # Busy loops at our own priority, for as long as the recorders run; a
    # SIGTERM ends the benchmark through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("bench: terminated"))
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.load)]
    try:
        rows, long_result = bench.run()
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
        shutil.rmtree(bench.work, ignore_errors=True)
    text = report(args, bench.enc, bench.ffmpeg_enc, rows, long_result, load_before)
    print(text)
    write_results(args.output, text)


if __name__ == "__main__":
    main()
