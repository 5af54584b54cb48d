#!/usr/bin/env python3
"""Install benchmark: a 300 MB game package installed from the test release
service on loopback at full speed, with the real page drawing every
progress payload (each one redraws the library). Prints figures; it is not
a test.

  - how long after the package's last byte leaves the service the page shows
    the last download payload (the frame after it), and, inside the page, how
    long from that payload's arrival to its frame (aim: under 100 ms);
  - how many payloads arrived, and the longest frame while downloading;
  - the memory of the window process (the launcher) and of its web process at
    the end against their start.

Run under an X server, from the build folder, with the launcher build of the
window tests (its release settings name the test service through a proxy):
  xvfb-run -a -s "-screen 0 1600x1000x24" python3 ../tools/bench/page/install_bench.py \\
      --launcher app/tests/gui/velmora_launcher_for_release_tests \\
      --release app/tests/gui/release-service [--size BYTES] [--runs 3]
"""

import argparse
import hashlib
import io
import json
import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "app", "tests", "gui"))
import release_service_process  # noqa: E402
import webdriver  # noqa: E402

TOOLS = os.path.join(SOURCE, "tools", "release_service")
GAME = "kestrom"


class TimingProxy:
    """An HTTPS (CONNECT) proxy to the service's port that keeps a timeline of
    the bytes coming from the service, by the wall clock the page also reads."""

    def __init__(self, port):
        self.port = port
        self.lock = threading.Lock()
        self.timeline = []  # (time.time(), bytes) of each piece sent to the launcher
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.url = "http://127.0.0.1:%d" % self.server.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def last_byte_of(self, size):
        """When the package's last byte passed: the end of the first burst of
        traffic that carried at least `size` bytes (the install that follows
        is quiet for a while; the runner's fetch comes after it)."""
        with self.lock:
            timeline = list(self.timeline)
        total, last = 0, None
        for moment, count in timeline:
            if last is not None and total >= size and moment - last > 0.25:
                break
            total += count
            last = moment
        return last

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(4096)
            if not chunk:
                return
            head += chunk
        upstream = socket.create_connection(("127.0.0.1", self.port))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        threading.Thread(target=self._pipe, args=(client, upstream, False), daemon=True).start()
        self._pipe(upstream, client, True)

    def _pipe(self, source, sink, downstream):
        try:
            while True:
                data = source.recv(262144)
                if not data:
                    break
                sink.sendall(data)
                if downstream:
                    with self.lock:
                        self.timeline.append((time.time(), len(data)))
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.server.close()


def make_service(root, state, key, size):
    # The package file is `size` bytes in all; its ZIP frame takes a few hundred.
    payload = os.urandom(size - 512)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("package.json", json.dumps({"main": "desktop.mjs", "version": "1.0.0"}))
        archive.writestr("desktop.mjs", "export default {};\n")
        archive.writestr("payload.bin", payload)
    data = out.getvalue()
    if len(data) > 300000000:
        raise SystemExit("the launcher takes packages of at most 300,000,000 bytes")
    os.makedirs(os.path.join(root, "packages"))
    parts, count = [], 30
    step = -(-len(data) // count)
    for index in range(count):
        piece = data[index * step:(index + 1) * step]
        path = "/packages/%s.part%d" % (GAME, index + 1)
        with open(os.path.join(root, path.lstrip("/")), "wb") as f:
            f.write(piece)
        parts.append({"path": path, "size": len(piece),
                      "sha256": hashlib.sha256(piece).hexdigest()})
    runner = io.BytesIO()
    with zipfile.ZipFile(runner, "w") as archive:
        info = zipfile.ZipInfo("Velmora Games.exe")
        info.external_attr = 0o755 << 16
        archive.writestr(info, "#!/bin/sh\n")
    runner = runner.getvalue()
    with open(os.path.join(root, "packages", "runner.zip"), "wb") as f:
        f.write(runner)
    digest = hashlib.sha256(runner).hexdigest()
    catalog = {"serial": 1,
               "launcher": {"version": "1.15.0", "size": len(runner), "sha256": digest,
                            "parts": [{"path": "/packages/runner.zip", "size": len(runner),
                                       "sha256": digest}]},
               "games": {GAME: {"version": "1.0.0", "size": len(data),
                                "sha256": hashlib.sha256(data).hexdigest(), "parts": parts}}}
    with open(os.path.join(root, "catalog.json"), "w") as f:
        json.dump(catalog, f)
    release_service_process.sign(TOOLS, key, os.path.join(root, "catalog.json"),
                                 os.path.join(root, "manifest.json"))
    try:
        return release_service_process.start(TOOLS, root, state)
    except AssertionError as failure:
        raise SystemExit(str(failure))


# Watches every payload and every frame from the page's side; the page's own
# handler, registered first, runs before this one for each payload.
WATCH = """
var b = window.__bench = {payloads: 0, maxFrame: 0, frames: 0, firstDownload: null,
                          lastDownload: null, shownAt: null};
window.velmora.onProgress(function (p) {
  if (p.id !== '%s') return;  // the game runner that the install brings along
  b.payloads += 1;
  if (p.phase !== 'download') return;
  var now = performance.now();
  if (b.firstDownload === null) b.firstDownload = now;
  if (p.received === p.total) { b.lastDownload = now; b.shownAt = null; }
});
var last = performance.now();
function frame() {
  // The frame's own time stamp may precede a payload handled during the frame.
  var now = performance.now();
  // Every frame interval that overlaps the download counts, also one that
  // spans all of it.
  if (b.firstDownload !== null && now >= b.firstDownload &&
      (b.lastDownload === null || last <= b.lastDownload)) {
    b.frames += 1;
    b.maxFrame = Math.max(b.maxFrame, now - last);
  }
  if (b.lastDownload !== null && b.shownAt === null && now >= b.lastDownload) b.shownAt = now;
  last = now;
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
""" % GAME


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def web_process(pid):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/comm" % entry) as f:
                    name = f.read().strip()
            except OSError:
                continue
            if int(fields[1]) == pid and name.startswith("WebKitWebProc"):
                return int(entry)
    return None


def one_run(args, release):
    root = tempfile.mkdtemp(prefix="velmora-install-bench-")
    service, port = make_service(root, os.path.join(release, "state"),
                                 os.path.join(release, "catalog-key.pem"), args.size)
    proxy = TimingProxy(port)
    try:
        with webdriver.Session(args.driver, args.launcher, timeout=60,
                               extra_env=webdriver.through_proxy(proxy.url)) as session:
            session.wait_for("return typeof catalog !== 'undefined' && catalog.length === 11 &&"
                             " catalog[3].size > 0 && !startupBusy;", timeout=60)
            time.sleep(1)
            pid = session.program_pid()
            web = web_process(pid)
            start = (rss_mb(pid), rss_mb(web) if web else 0.0)
            session.execute(WATCH)
            session.execute("document.querySelector('#cards .card[data-id=\"%s\"] .btn-action')"
                            ".click();" % GAME)
            session.wait_for("return downloading !== null;", timeout=30)
            session.wait_for("return downloading === null;", timeout=600)
            if not session.execute("return catalog[3].installed;"):
                raise SystemExit("the install failed: " + session.execute(
                    "return document.getElementById('notice').textContent;"))
            time.sleep(1)
            end = (rss_mb(pid), rss_mb(web) if web else 0.0)
            bench = session.execute(
                "var b = window.__bench; return [b.payloads, b.maxFrame, b.frames,"
                " b.firstDownload, b.lastDownload, b.shownAt, performance.timeOrigin];")
    finally:
        proxy.close()
        service.stdin.close()
        service.wait(timeout=10)
        shutil.rmtree(root, ignore_errors=True)
    payloads, max_frame, frames, first_download, last_download, shown_at, origin = bench
    if last_download is None or shown_at is None:
        raise SystemExit("the page saw no end of the download: %r" % (bench,))
    in_page = shown_at - last_download
    end_to_end = origin + shown_at - proxy.last_byte_of(args.size) * 1000
    return {"payloads": payloads, "max_frame": max_frame, "frames": frames, "in_page": in_page,
            "end_to_end": end_to_end, "download": last_download - first_download,
            "start": start, "end": end}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True,
                        help="velmora_launcher_for_release_tests of the build")
    parser.add_argument("--release", required=True,
                        help="the build's app/tests/gui/release-service folder (key and state)")
    parser.add_argument("--driver", default=shutil.which("WebKitWebDriver") or "WebKitWebDriver")
    parser.add_argument("--size", type=int, default=300000000,
                        help="the package's size in bytes (the launcher's limit: 300,000,000)")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        raise SystemExit("no X display: run under xvfb-run")
    runs = [one_run(args, os.path.abspath(args.release)) for _ in range(args.runs)]

    def line(name, key, unit="ms"):
        values = sorted(r[key] for r in runs)
        print("  %-58s median %8.1f %s  (min %.1f, max %.1f)" % (
            name, statistics.median(values), unit, values[0], values[-1]))

    print("An install of a %.0f MB package from the loopback service, %d runs:" % (
        args.size / 1e6, args.runs))
    line("payloads that reached the page", "payloads", "")
    line("last byte sent -> the page's frame after the last payload", "end_to_end")
    line("last download payload arrived -> its frame (in the page)", "in_page")
    line("longest frame while downloading", "max_frame")
    line("frames drawn while downloading", "frames", "")
    line("download time as the page saw it (first to last payload)", "download")
    for r in runs:
        print("  memory: launcher %.0f -> %.0f MB, web process %.0f -> %.0f MB" % (
            r["start"][0], r["end"][0], r["start"][1], r["end"][1]))


if __name__ == "__main__":
    main()
