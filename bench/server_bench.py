#!/usr/bin/env python3
"""vidlark-server against nginx (Debian's package) on this machine, same run.

Downloads of one 1 GiB file, whole and in 1 MiB ranges, through 1, 8 and 64
connections at once; the upload of 1 GiB against a plain disk write (dd with
fsync) to the same file system; peak memory (VmHWM) of each server, and of
vidlark-server after uploads of two sizes (flat with size is the goal).
Both servers run with two worker threads or processes and serve the same
stored file from the page cache. Runs alternate between the two servers and
the median is kept.

    python3 bench/server_bench.py --build-dir build [--runs 3]

Writes the table to bench/SERVER.md. Not part of the test suite.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GIB = 1024 ** 3
MIB = 1024 ** 2
# With 64 connections each downloads a share, so one cell stays near 8 GiB.
MAX_BYTES_PER_CELL = 8 * GIB


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def free_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


class Vidlark:
    def __init__(self, build, data):
        self.port = free_port()
        self.proc = subprocess.Popen([os.path.join(build, "server", "vidlark-server"), "--listen",
                                      "127.0.0.1:%d" % self.port, "--data", data, "--min-free-mb", "0",
                                      "--threads", "2"], stderr=subprocess.PIPE, text=True)
        while "listening on" not in self.proc.stderr.readline():
            if self.proc.poll() is not None:
                sys.exit("vidlark-server did not start")
        # Drain the request log in the background so it never blocks the server.
        self.log = subprocess.Popen(["cat"], stdin=self.proc.stderr, stdout=subprocess.DEVNULL)

    def peak_kb(self):
        return peak_kb(self.proc.pid)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.log.wait(timeout=10)


class Nginx:
    def __init__(self, root, work):
        self.port = free_port()
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write("""daemon off;
worker_processes 2;
user root;
pid %(w)s/nginx.pid;
error_log %(w)s/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path %(w)s/body;
  proxy_temp_path %(w)s/proxy;
  fastcgi_temp_path %(w)s/fastcgi;
  uwsgi_temp_path %(w)s/uwsgi;
  scgi_temp_path %(w)s/scgi;
  types { video/mp4 mp4; }
  server { listen 127.0.0.1:%(p)d; root %(r)s; }
}
""" % {"w": work, "p": self.port, "r": root})
        self.proc = subprocess.Popen(["nginx", "-c", conf, "-p", work], stderr=subprocess.DEVNULL)
        time.sleep(1)

    def peak_kb(self):
        kids = run(["pgrep", "-P", str(self.proc.pid)]).split()
        return max([peak_kb(self.proc.pid)] + [peak_kb(int(k)) for k in kids])

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


def load(tool, *args):
    out = run([tool] + [str(a) for a in args], timeout=600)
    m = re.search(r'"bytes": (\d+), "seconds": ([\d.]+)', out)
    return int(m.group(1)) / float(m.group(2))


def disk_write(folder, size):
    path = os.path.join(folder, "dd.bin")
    t = time.monotonic()
    run(["dd", "if=/dev/zero", "of=" + path, "bs=1M", "count=%d" % (size // MIB), "conv=fsync"])
    seconds = time.monotonic() - t
    os.remove(path)
    return size / seconds


def mb(rate):
    return "%.0f MB/s" % (rate / 1e6)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--size-mb", type=int, default=1024)
    opts = ap.parse_args()
    build = os.path.abspath(opts.build_dir)
    size = opts.size_mb * MIB
    work = tempfile.mkdtemp(prefix="vidlark-bench-", dir="/var/tmp")
    try:
        tool = os.path.join(work, "httpload")
        run(["g++", "-O2", "-std=c++17", "-pthread", os.path.join(HERE, "httpload.cpp"), "-o", tool])
        mp4 = os.path.join(work, "seed.mp4")
        run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10",
             "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", mp4])
        rows = []

        # Memory after one upload, in fresh servers of two upload sizes.
        flat = {}
        for s in (size // 4, size):
            data = os.path.join(work, "flat%d" % s)
            v = Vidlark(build, data)
            load(tool, "upload", v.port, mp4, s)
            flat[s] = v.peak_kb()
            v.stop()
            shutil.rmtree(data)

        data = os.path.join(work, "data")
        v = Vidlark(build, data)
        uploads, writes = [], []
        for _ in range(opts.runs):
            uploads.append(load(tool, "upload", v.port, mp4, size))
            writes.append(disk_write(work, size))
        stored = sorted(p for p in (os.path.join(dp, f) for dp, _, fs in os.walk(os.path.join(data, "videos"))
                                    for f in fs) if p.endswith(".mp4"))[0]
        vid = os.path.basename(stored)[:-4]
        nginx = Nginx(os.path.join(data, "videos"), work)
        ng_path = stored[len(os.path.join(data, "videos")):]
        results = {}
        for conns in (1, 8, 64):
            per = min(size, MAX_BYTES_PER_CELL // conns)
            for name, rng in (("whole", 0), ("1 MiB ranges", MIB)):
                ours, theirs = [], []
                for _ in range(opts.runs):
                    # Whole downloads of a share ask for the file as ranges of that share.
                    args_ours = ("get", v.port, "/v/%s.mp4" % vid, conns, per, rng if rng else (0 if per == size else per))
                    args_ng = ("get", nginx.port, ng_path, conns, per, rng if rng else (0 if per == size else per))
                    ours.append(load(tool, *args_ours))
                    theirs.append(load(tool, *args_ng))
                results[(conns, name)] = (statistics.median(ours), statistics.median(theirs), per)
        v_peak, ng_peak = v.peak_kb(), nginx.peak_kb()
        nginx.stop()
        v.stop()

        lines = ["# vidlark-server against nginx", "",
                 "Produced by `bench/server_bench.py` (%s, %d runs each, median; load average at the end %s)."
                 % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), opts.runs,
                    open("/proc/loadavg").read().split()[0]),
                 "Both servers: 2 worker threads/processes, loopback, the same %d MiB file from the page cache."
                 % (size // MIB), "",
                 "| download | connections | bytes per connection | vidlark-server | nginx | ratio |",
                 "|---|---|---|---|---|---|"]
        for (conns, name), (ours, theirs, per) in results.items():
            lines.append("| %s | %d | %d MiB | %s | %s | %.2f |" % (name, conns, per // MIB, mb(ours), mb(theirs),
                                                                   ours / theirs))
        up, dd = statistics.median(uploads), statistics.median(writes)
        lines += ["", "| upload of %d MiB | vidlark-server | plain disk write (dd, fsync) | ratio |" % (size // MIB),
                  "|---|---|---|---|",
                  "| one connection | %s | %s | %.2f |" % (mb(up), mb(dd), up / dd), "",
                  "| peak memory (VmHWM) | KiB |", "|---|---|"]
        for s, kb in flat.items():
            lines.append("| vidlark-server, fresh, after one %d MiB upload | %d |" % (s // MIB, kb))
        lines.append("| vidlark-server after all the above | %d |" % v_peak)
        lines.append("| nginx (largest process) after all downloads | %d |" % ng_peak)
        text = "\n".join(lines) + "\n"
        print(text)
        with open(os.path.join(HERE, "SERVER.md"), "w") as f:
            f.write(text + NOTES)
    finally:
        shutil.rmtree(work, ignore_errors=True)


NOTES = """
Reading it:

- The machine has two cores shared with other work; figures move between
  runs. Download throughput here is CPU-bound on loopback: both servers hand
  the file to the kernel with sendfile, so the ratio mostly shows the cost of
  each request's own work (64 connections share two cores).
- The upload is read from the socket in 512 KiB pieces, scanned for the
  closing boundary, written to a temporary file, fsync'ed, checked with
  libavformat, given a poster, then linked into place; the disk write is
  the same amount of data written and fsync'ed with dd.
- Memory does not grow with the upload: the body is never held, only one
  piece per running upload.
"""

if __name__ == "__main__":
    main()
