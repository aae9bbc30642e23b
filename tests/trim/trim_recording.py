#!/usr/bin/env python3
"""A real recording with a flash and a sound burst at the same moment, about
2 s in, trimmed from half a second before the flash to 2.5 s after it:
the result lasts 3.0 s, the flash is at 0.5 s and the burst as far from it
as in the recording (exact to a millisecond), ffmpeg
decodes it without a complaint, the picture packets in the middle are the
original's byte for byte, and Chromium plays it to the end. A trim onto a
disk that fills up fails with the system's words and leaves the original as
it was.

Usage: trim_recording.py BUILD_DIR FLASHBURST   (inside the test desktop, as root for the full disk)
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server"))
from browser_playback import fail, watch_page_video  # noqa: E402

AREA = "600,300,320,240"
RECORD_S = 6
# After the recording starts: the flash lands about 2 s in (a constant frame
# rate makes enough frames before it, more than x264's minimum of 25 between
# key frames, for its scene cut to put a key frame there).
FLASH_MS = 2000
START_S = 10
BEFORE_S = 0.5
AFTER_S = 2.5
FRAME_S = 0.05  # 20 frames a second
# How far the burst may be from the flash: what the recording itself is held
# to (tests/media); the trim must keep the recording's offset to the sample.
SYNC_S = 0.100


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)


def record(build, flashburst, path):
    rec = subprocess.Popen([os.path.join(build, "tools", "vidlark-rec", "vidlark-rec"), "--rect", AREA, "--seconds",
                            str(RECORD_S), "--constant-rate", "--sound", path], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    # The file appears when the recording starts: the flash is timed from there.
    deadline = time.monotonic() + START_S
    while not os.path.exists(path) and rec.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
    flash = run([flashburst, AREA, "vsink", str(FLASH_MS)])
    out, err = rec.communicate(timeout=RECORD_S + 30)
    if rec.returncode != 0 or flash.returncode != 0:
        fail("recording failed: %s %s" % (err, flash.stderr))


def trim(build, source, destination, start, end):
    return run([os.path.join(build, "trim", "vidlark-trim"), source, destination, "%.6f" % start, "%.6f" % end])


def probe_value(path, entries, stream="v:0"):
    r = run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries, "-of", "csv=p=0", path])
    return [v.strip(",") for v in r.stdout.split() if v.strip(",")]


def flash_times(path):
    """Times (s) at which the picture turns from dark to bright."""
    times = [float(t) for t in probe_value(path, "frame=best_effort_timestamp_time")]
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-fps_mode", "passthrough", "-vf",
                        "scale=32:24,format=gray", "-f", "rawvideo", "-"], capture_output=True, timeout=120)
    size = 32 * 24
    lumas = [sum(r.stdout[i:i + size]) / size for i in range(0, len(r.stdout), size)]
    if len(lumas) != len(times):
        fail("%d pictures for %d frame times" % (len(lumas), len(times)))
    return [times[i] for i in range(1, len(lumas)) if lumas[i] > 128 >= lumas[i - 1]]


def burst_onsets(path):
    """Times (s) at which the sound turns loud after a second of quiet, on
    the packets' own clock: a gap between packets counts as silence, as a
    player keeping to the time stamps hears it."""
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-af", "aresample=async=1:min_hard_comp=0.01:first_pts=0",
                        "-ac", "1", "-ar", "8000", "-f", "s16le", "-"], capture_output=True, timeout=120)
    samples = memoryview(r.stdout).cast("h")
    onsets, last_loud = [], -8000
    for i, s in enumerate(samples):
        if abs(s) >= 3000:
            if i - last_loud > 8000:
                onsets.append(i / 8000.0)
            last_loud = i
    return onsets


def video_packets(path):
    """(pts_time, flags, data) of each picture packet, in decode order."""
    r = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_packets", "-show_data", path])
    packets, cur, data = [], {}, []
    for line in r.stdout.splitlines():
        if line == "[/PACKET]":
            packets.append((float(cur["pts_time"]), cur["flags"], "".join(data)))
            cur, data = {}, []
        elif "=" in line and not line.startswith("0"):
            k, _, v = line.partition("=")
            cur[k] = v
        elif line.startswith("0"):
            data.append("".join(line.split()[1:9]))
    return packets


def check_copied_middle(source, trimmed, start):
    src, out = video_packets(source), video_packets(trimmed)
    key = next((i for i, p in enumerate(src) if p[1].startswith("K") and p[0] >= start), None)
    if key is None:
        fail("the recording has no key frame after %.3f s to copy from" % start)
    first = next((j for j, p in enumerate(out) if p[2] == src[key][2]), None)
    if first is None:
        fail("the first key frame after the start (%.3f s) was not copied" % src[key][0])
    run_length = 0
    while first + run_length < len(out) and key + run_length < len(src) and \
            out[first + run_length][2] == src[key + run_length][2]:
        if abs(out[first + run_length][0] - (src[key + run_length][0] - start)) > 0.001:
            fail("a copied packet moved: %.3f s, was %.3f s" % (out[first + run_length][0],
                                                              src[key + run_length][0]))
        run_length += 1
    middle = sum(1 for p in src if src[key][0] <= p[0] < start + AFTER_S + BEFORE_S - 2 * FRAME_S)
    print("%d packets encoded again before the copy, %d copied byte for byte, %d after"
          % (first, run_length, len(out) - first - run_length))
    if first < 1 or run_length < middle:
        fail("only %d packets copied of the %d in the middle" % (run_length, middle))


def decode_mono(path):
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-ac", "1", "-f", "f32le", "-"],
                       capture_output=True, timeout=120)
    return memoryview(r.stdout).cast("f")


def check_sound_exact(build, work):
    """A 10 ms tone at exactly 3 s, cut from 1.7 s: it is at 1.3 s to the sample
    (the lag of best match between the two decoded sounds is 0)."""
    source, cut = os.path.join(work, "click.mp4"), os.path.join(work, "click-cut.mp4")
    params = run([os.path.join(build, "tools", "vidlark-rec", "vidlark-rec"), "--print-encoder-settings"]).stdout
    x264 = dict(line.split("=", 1) for line in params.splitlines() if "=" in line)["x264-params"]
    made = run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=20", "-f", "lavfi",
                "-i", "aevalsrc='if(between(t,3,3.01),0.8*sin(2*PI*1000*t),0)':s=48000:c=stereo", "-t", "5",
                "-c:v", "libx264", "-preset", "veryfast", "-x264-params", x264, "-pix_fmt", "yuv420p", "-c:a", "aac",
                "-b:a", "160k", source])
    if made.returncode != 0:
        fail("ffmpeg: " + made.stderr)
    r = trim(build, source, cut, 1.7, 4.7)
    if r.returncode != 0:
        fail("vidlark-trim: " + r.stderr)
    a, b = decode_mono(source), decode_mono(cut)
    at, shift = 3 * 48000, int(1.7 * 48000)
    scores = {lag: sum(a[i] * b[i - shift + lag] for i in range(at - 480, at + 960)) for lag in range(-96, 97)}
    lag = max(scores, key=scores.get)
    print("a tone cut from 1.7 s is %d samples off 1.3 s" % lag)
    if lag != 0:
        fail("the sound was cut %d samples off" % lag)


def browser_plays(work, path):
    state = watch_page_video(work, path, "muted autoplay",
                             "if (v.paused && !v.ended) v.play().catch(() => {});"
                             " const q = v.getVideoPlaybackQuality();"
                             " return {ended: v.ended, duration: v.duration, error: v.error ? v.error.code : 0,"
                             " frames: q.totalVideoFrames};",
                             lambda state: state["error"] or state["ended"])
    if not state:
        fail("Chromium did not play the trimmed file to its end")
    if state["error"]:
        fail("Chromium cannot play the trimmed file (error %s)" % state["error"])
    return state


def check_full_disk(build, work, source):
    """On a disk with no room for the result, the original stays and the error says why."""
    disk = os.path.join(work, "small")
    os.mkdir(disk)
    # Room for the original and one page more: the trimmed file (several
    # pages) runs out of room part of the way.
    room_kib = (os.path.getsize(source) + 4095) // 4096 * 4 + 4
    mounted = run(["mount", "-t", "tmpfs", "-o", "size=%dk" % room_kib, "tmpfs", disk])
    if mounted.returncode != 0:
        print("SKIP the full disk: cannot mount a small tmpfs here (%s)" % mounted.stderr.strip())
        return
    try:
        kept = os.path.join(disk, "rec.mp4")
        shutil.copyfile(source, kept)
        before = hashlib.sha256(open(kept, "rb").read()).hexdigest()
        r = trim(build, kept, kept, 1.0, 4.0)
        after = hashlib.sha256(open(kept, "rb").read()).hexdigest()
        print("full disk: exit %d, %s" % (r.returncode, r.stderr.strip()))
        if r.returncode == 0 or "No space left on device" not in r.stderr:
            fail("a trim onto a full disk did not report it: %s" % r.stderr)
        if after != before or os.listdir(disk) != ["rec.mp4"]:
            fail("the full disk changed the original or left files: %s" % os.listdir(disk))
    finally:
        run(["umount", disk])


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    build, flashburst = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="vidlark-trim-")
    try:
        source, trimmed = os.path.join(work, "rec.mp4"), os.path.join(work, "trimmed.mp4")
        record(build, flashburst, source)
        flashes, bursts = flash_times(source), burst_onsets(source)
        if len(flashes) != 1 or len(bursts) != 1 or not 1.5 <= flashes[0] <= 3.0:
            fail("the recording has flashes at %s s and bursts at %s s" % (flashes, bursts))
        start = flashes[0] - BEFORE_S
        r = trim(build, source, trimmed, start, flashes[0] + AFTER_S)
        if r.returncode != 0:
            fail("vidlark-trim: " + r.stderr)
        duration = float(probe_value(trimmed, "format=duration")[0])
        new_flashes, new_bursts = flash_times(trimmed), burst_onsets(trimmed)
        print("source: flash %.3f s, burst %.3f s; trimmed from %.3f s: %.3f s long, flash %s s, burst %s s"
              % (flashes[0], bursts[0], start, duration, new_flashes, new_bursts))
        if abs(duration - (BEFORE_S + AFTER_S)) > FRAME_S:
            fail("the trimmed file lasts %.3f s" % duration)
        if not probe_value(trimmed, "stream=codec_name", "a:0"):
            fail("the trimmed file has no sound")
        if len(new_flashes) != 1 or abs(new_flashes[0] - BEFORE_S) > 0.001:
            fail("the flash is at %s s, not at %.3f s" % (new_flashes, BEFORE_S))
        if len(new_bursts) != 1 or abs(new_bursts[0] - new_flashes[0]) > SYNC_S:
            fail("the burst is at %s s, the flash at %.3f s" % (new_bursts, new_flashes[0]))
        # The sound moved as far as the picture. AAC's pre-echo moves the
        # loudness threshold of an encoded-again burst by a millisecond or
        # two; check_sound_exact() measures the cut itself to the sample.
        if abs((bursts[0] - start) - new_bursts[0]) > 0.004:
            fail("the burst moved from %.4f s to %.4f s" % (bursts[0] - start, new_bursts[0]))
        errors = run(["ffmpeg", "-v", "error", "-i", trimmed, "-f", "null", "-"]).stderr
        if errors:
            fail("ffmpeg complains while decoding: " + errors)
        check_copied_middle(source, trimmed, start)
        state = browser_plays(work, trimmed)
        print("Chromium played %d frames of %.3f s" % (state["frames"], state["duration"]))
        if abs(state["duration"] - duration) > 2 * FRAME_S:
            fail("Chromium gives %.3f s" % state["duration"])
        check_sound_exact(build, work)
        check_full_disk(build, work, source)
        print("OK: trimmed exactly, copied in the middle, plays; a full disk keeps the original")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
