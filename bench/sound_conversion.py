#!/usr/bin/env python3
"""How long the media worker takes to turn MP3 sound into AAC: processor and
wall-clock seconds per minute of sound, the figure the worker's time limit
for a conversion is sized by (kConversionSecondsPerSoundMinute in
server/MediaWorker.cpp). Writes bench/SOUND.md.

Usage: bench/sound_conversion.py BUILD_DIR [MINUTES]
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 3
# The worker's limits as the service passes them by default (see
# server/MediaLimits.h), with time enough for any sound measured here.
LIMITS = ["8192", "8192", "36000000", "4", "4000000", "512", "3600", "4000000000"]


def make_upload(path, minutes):
    """A small picture and a stereo MP3 of noise under a tone, as dense as speech or music."""
    seconds = str(minutes * 60)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=320x240:rate=5", "-f", "lavfi", "-i",
                    "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100", "-filter_complex", "[1:a][2:a]amix=inputs=2[a]",
                    "-map", "0:v", "-map", "[a]", "-t", seconds, "-c:v", "libx264", "-preset", "ultrafast",
                    "-c:a", "libmp3lame", "-ac", "2", "-b:a", "128k", "-movflags", "+faststart", path],
                   check=True, timeout=3600)


def run_worker(worker, args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    out = subprocess.run([worker] + args + LIMITS, capture_output=True, text=True, timeout=3600)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if out.returncode != 0:
        sys.exit("the worker said: " + out.stdout + out.stderr)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out.stdout.strip(), cpu, wall


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    worker = os.path.join(sys.argv[1], "server", "vidlark-media-worker")
    minutes = int(sys.argv[2]) if len(sys.argv) == 3 else 10
    work = tempfile.mkdtemp(prefix="vidlark-sound-bench-")
    upload, checked, poster, converted = (os.path.join(work, n) for n in ("up.mp4", "checked.mp4", "p.jpg", "aac.mp4"))
    make_upload(upload, minutes)
    load_before = os.getloadavg()
    cpus, walls = [], []
    for _ in range(RUNS):
        for p in (checked, poster, converted):
            open(p, "w").close()
        answer, _, _ = run_worker(worker, ["check", upload, checked, poster])
        sound_ms = int(answer.split()[5])
        _, cpu, wall = run_worker(worker, ["convert", checked, converted])
        cpus.append(cpu / (sound_ms / 60000))
        walls.append(wall / (sound_ms / 60000))
    load_after = os.getloadavg()
    size_mb = os.path.getsize(upload) / 1e6
    for p in (upload, checked, poster, converted):
        os.remove(p)
    os.rmdir(work)
    text = ("# Benchmark: MP3 sound converted to AAC by the media worker\n\n"
            "Measured %s UTC by `bench/sound_conversion.py` on a %d-core machine: a %d-minute upload (%.1f MB: "
            "320x240 picture, 44.1 kHz stereo MP3 at 128 kbit/s of pink noise under a tone), "
            "`vidlark-media-worker convert` after its check, %d runs.\n\n"
            "| | median | runs |\n|---|---|---|\n"
            "| processor s per minute of sound | %.2f | %s |\n"
            "| wall-clock s per minute of sound | %.2f | %s |\n\n"
            "Load average (1, 5, 15 min) before: %.2f, %.2f, %.2f; after: %.2f, %.2f, %.2f "
            "(above the core count the cores were shared with other work).\n\n"
            "The worker is given 2.5 s per minute of sound (kConversionSecondsPerSoundMinute) for both its "
            "processor and its wall-clock limit: about three times the processor time measured here.\n"
            % ((time.strftime("%Y-%m-%d %H:%M", time.gmtime()), os.cpu_count(), minutes, size_mb, RUNS,
                statistics.median(cpus), ", ".join("%.2f" % c for c in cpus), statistics.median(walls),
                ", ".join("%.2f" % w for w in walls)) + load_before + load_after))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "SOUND.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
