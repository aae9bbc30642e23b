#!/usr/bin/env python3
"""Recordings with sound, made by the program's engine (vidlark-rec) while a
tone plays into the test desktop's sink, once as AAC (the default) and once
with the "Audio format" setting at MP3, uploaded to a real vidlark-server:

- the service stores both with AAC-LC sound, and the MP3 one with the very
  picture packets that were uploaded;
- in Chromium headless the service's page plays each with its sound decoded
  (webkitAudioDecodedByteCount), and Media Source Extensions accept the
  served file's codecs ("avc1.PPCCLL, mp4a.40.2", read from the file);
- in Firefox ESR headless the served file plays with sound that is not
  silence (a Web Audio analyser behind the video element) and Media Source
  Extensions accept the same codecs.

Chromium is driven over its debugging pipe. Firefox opens a page of a small
listener on 127.0.0.1 that this test runs: it serves the page, passes the
video's requests on to the service (same origin, so the page may read what
the video decodes) and takes the page's findings back. No other port is
opened.

Usage: browser_sound.py BUILD_DIR   (inside the test desktop: DISPLAY, PULSE_SERVER)
"""
import http.server
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_playback as bp  # noqa: E402  (the service, the upload and Chromium)

# Long enough to hold seconds of the tone: in the test desktop the sink's
# monitor starts delivering sound a second or two into a recording (the
# engine writes silence until then).
RECORD_S = 5
# Each browser's checks together, bounded so a broken browser fails the test.
BROWSER_S = 90
# Played at least this far in, past the silence at the start, so the tone
# has certainly been decoded.
PLAYED_S = 3.5
# The recorded tone's loudest sample, as a fraction of full scale: far above
# the noise of silence, far below the tone's own level (about 0.3).
MIN_PEAK = 0.02
AAC_LC = "mp4a.40.2"


def fail(msg):
    bp.fail(msg)


def write_tone(path, seconds, rate=48000, hz=440):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            s = int(10000 * math.sin(2 * math.pi * hz * i / rate))
            frames += struct.pack("<hh", s, s)
        w.writeframes(bytes(frames))


def record(build, path, config_home, setting):
    """vidlark-rec with sound; `setting` is the "Audio format" in the settings file, or None."""
    folder = os.path.join(config_home, "vidlark.org")
    os.makedirs(folder, exist_ok=True)
    if setting:
        with open(os.path.join(folder, "Vidlark.conf"), "w") as f:
            f.write("[General]\nAudio%%20format=%s\n" % setting)
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    subprocess.run([os.path.join(build, "tools", "vidlark-rec", "vidlark-rec"), "--rect", "0,0,640,360",
                    "--seconds", str(RECORD_S), "--sound", path], check=True, timeout=RECORD_S + 30, env=env)


def probe_streams(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path],
                         check=True, capture_output=True, text=True, timeout=30).stdout
    streams = json.loads(out)["streams"]
    video = [s for s in streams if s["codec_type"] == "video"]
    audio = [s for s in streams if s["codec_type"] == "audio"]
    if len(video) != 1 or len(audio) != 1:
        fail("%s: %d picture and %d sound tracks" % (path, len(video), len(audio)))
    return video[0], audio[0]


def picture_packets(path):
    return subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_data_hash", "MD5",
                           "-show_entries", "packet=pts,dts,duration,flags,data_hash", "-of", "csv", path],
                          check=True, capture_output=True, text=True, timeout=60).stdout


def avc_codec(data):
    """"avc1.PPCCLL" from the file's own avcC box: profile, constraints, level."""
    at = data.find(b"avcC")
    if at < 0 or len(data) < at + 8:
        fail("no avcC box in the served file")
    return "avc1.%02X%02X%02X" % (data[at + 5], data[at + 6], data[at + 7])


def fetch(url):
    with urllib.request.urlopen(url, timeout=30) as r:
        return r.read()


def upload_and_check(port, work, name, recorded_codec, build, setting):
    """Records, checks the recording's sound, uploads it; the served file's link, bytes and codecs."""
    recording = os.path.join(work, name + ".mp4")
    record(build, recording, os.path.join(work, "config-" + name), setting)
    video, audio = probe_streams(recording)
    if audio["codec_name"] != recorded_codec:
        fail("%s: recorded %s sound, not %s" % (name, audio["codec_name"], recorded_codec))
    with open(recording, "rb") as f:
        link = bp.upload(port, f.read())
    if not link.startswith("http://"):
        fail("%s: unexpected reply %r" % (name, link))
    served_path = os.path.join(work, name + "-served.mp4")
    data = fetch(link + ".mp4")
    with open(served_path, "wb") as f:
        f.write(data)
    video, audio = probe_streams(served_path)
    if audio["codec_name"] != "aac" or audio.get("profile") != "LC" or audio.get("codec_tag_string") != "mp4a":
        fail("%s: served sound is %s %s" % (name, audio["codec_name"], audio.get("profile")))
    if picture_packets(served_path) != picture_packets(recording):
        fail("%s: the served picture's packets differ from the uploaded ones" % name)
    codecs = "%s, %s" % (avc_codec(data), AAC_LC)
    print("%s: recorded %s, served %s (%s Hz), codecs \"%s\"" % (name, recorded_codec, audio["codec_name"],
                                                                 audio["sample_rate"], codecs))
    return link, codecs


def check_chromium(work, link, codecs):
    browser = bp.Browser(os.path.join(work, "chromium-" + link.rsplit("/", 1)[1]))
    try:
        target = browser.call("Target.createTarget", {"url": link})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Runtime.enable", session=session)
        js = ("(() => { const v = document.querySelector('video'); if (!v) return null;"
              " if (v.paused && !v.ended) v.play().catch(() => {});"
              " return {time: v.currentTime, audioBytes: v.webkitAudioDecodedByteCount, error: v.error ? v.error.code : 0,"
              " mse: MediaSource.isTypeSupported('video/mp4; codecs=\"%s\"')}; })()" % codecs)
        deadline = time.monotonic() + BROWSER_S
        state = None
        while time.monotonic() < deadline:
            state = browser.call("Runtime.evaluate", {"expression": js, "returnByValue": True}, session)["result"].get("value")
            if state and (state["error"] or (state["time"] >= PLAYED_S and state["audioBytes"] > 0)):
                break
            time.sleep(0.2)
    finally:
        browser.close()
    print("Chromium %s: %s" % (link, state))
    if not state or state["error"] or state["time"] < PLAYED_S:
        fail("Chromium did not play %s" % link)
    if state["audioBytes"] <= 0:
        fail("Chromium decoded no sound of %s" % link)
    if not state["mse"]:
        fail("Chromium's Media Source Extensions refuse codecs \"%s\"" % codecs)


PROBE_PAGE = """<!DOCTYPE html><meta charset="utf-8"><title>sound probe</title><body><script>
const checks = %s;
const playedS = %f;
async function check(c) {
  const v = document.createElement('video');
  v.src = '/v/' + c.id + '.mp4';
  document.body.appendChild(v);
  const ctx = new AudioContext();
  const analyser = ctx.createAnalyser();
  analyser.fftSize = 2048;
  ctx.createMediaElementSource(v).connect(analyser);
  analyser.connect(ctx.destination);
  const r = {id: c.id, mse: MediaSource.isTypeSupported('video/mp4; codecs="' + c.codecs + '"')};
  try { await ctx.resume(); await v.play(); } catch (e) { r.playError = String(e); }
  const samples = new Float32Array(analyser.fftSize);
  let peak = 0;
  const until = performance.now() + 20000;
  while (performance.now() < until && v.currentTime < playedS && !v.error) {
    await new Promise(done => setTimeout(done, 40));
    analyser.getFloatTimeDomainData(samples);
    for (const s of samples) peak = Math.max(peak, Math.abs(s));
  }
  Object.assign(r, {time: v.currentTime, hasAudio: v.mozHasAudio, peak: peak, error: v.error ? v.error.code : 0,
                    audioContext: ctx.state});
  v.pause();
  await ctx.close();
  return r;
}
(async () => {
  const results = [];
  for (const c of checks) results.push(await check(c));
  await fetch('/result', {method: 'POST', body: JSON.stringify(results)});
})();
</script>
"""


class Listener(http.server.ThreadingHTTPServer):
    """The probe page, the service's videos passed on, and the page's findings."""

    def __init__(self, service_port, checks):
        self.service_port = service_port
        self.page = (PROBE_PAGE % (json.dumps(checks), PLAYED_S)).encode()
        self.results = None
        self.done = threading.Event()
        super().__init__(("127.0.0.1", 0), ListenerHandler)


class ListenerHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/probe":
            self.answer(200, [("Content-Type", "text/html; charset=utf-8")], self.server.page)
        elif self.path.startswith("/v/"):
            self.pass_on()
        else:
            self.answer(404, [], b"")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.answer(204, [], b"")
        if self.path == "/result":
            self.server.results = json.loads(body)
            self.server.done.set()

    def pass_on(self):
        headers = {"Range": self.headers["Range"]} if self.headers.get("Range") else {}
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.server.service_port, self.path), headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=30) as r:
                kept = [(k, v) for k, v in r.getheaders()
                        if k.lower() in ("content-type", "content-range", "accept-ranges")]
                self.answer(r.status, kept, r.read())
        except urllib.error.HTTPError as e:
            self.answer(e.code, [], e.read())

    def answer(self, status, headers, body):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


FIREFOX_PREFS = """
user_pref("media.autoplay.default", 0);
user_pref("media.autoplay.blocking_policy", 0);
user_pref("media.autoplay.block-webaudio", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
user_pref("extensions.update.enabled", false);
"""


def check_firefox(work, service_port, checks):
    exe = shutil.which("firefox-esr") or fail("firefox-esr is not installed")
    profile = os.path.join(work, "firefox-profile")
    os.makedirs(profile)
    with open(os.path.join(profile, "user.js"), "w") as f:
        f.write(FIREFOX_PREFS)
    listener = Listener(service_port, checks)
    serving = threading.Thread(target=listener.serve_forever, daemon=True)
    serving.start()
    url = "http://127.0.0.1:%d/probe" % listener.server_address[1]
    log = open(os.path.join(work, "firefox.log"), "w")
    firefox = subprocess.Popen([exe, "--headless", "--no-remote", "--profile", profile, url],
                               stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1"))
    try:
        if not listener.done.wait(BROWSER_S):
            fail("Firefox sent no findings (its output is in %s)" % log.name)
    finally:
        firefox.kill()
        firefox.wait(timeout=15)
        listener.shutdown()
        log.close()
    for r, c in zip(listener.results, checks):
        print("Firefox %s: %s" % (c["id"], r))
        if r.get("playError") or r["error"] or r["time"] < PLAYED_S:
            fail("Firefox did not play %s" % c["id"])
        if not r["hasAudio"] or r["peak"] < MIN_PEAK:
            fail("Firefox played no sound of %s (peak %.4f)" % (c["id"], r["peak"]))
        if not r["mse"]:
            fail("Firefox's Media Source Extensions refuse codecs \"%s\"" % c["codecs"])


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    build = sys.argv[1]
    work = tempfile.mkdtemp(prefix="vidlark-sound-")
    server, port = bp.start_server(build, os.path.join(work, "data"))
    tone = os.path.join(work, "tone.wav")
    write_tone(tone, 4 * RECORD_S + 10)
    player = subprocess.Popen(["paplay", "-d", "vsink", tone])
    try:
        time.sleep(0.3)
        served = [upload_and_check(port, work, "aac", "aac", build, None),
                  upload_and_check(port, work, "mp3", "mp3", build, "MP3")]
        player.kill()
        for link, codecs in served:
            check_chromium(work, link, codecs)
        check_firefox(work, port, [{"id": link.rsplit("/", 1)[1], "codecs": codecs} for link, codecs in served])
        print("OK: AAC and converted MP3 recordings play with sound in Chromium and Firefox")
    finally:
        player.kill()
        player.wait(timeout=10)
        server.terminate()
        server.wait(timeout=15)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
