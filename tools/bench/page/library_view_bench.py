#!/usr/bin/env python3
"""Library view benchmark: how long the page takes to show the library with
all eleven covers when the host serves the front end from the Brotli table
built into the launcher, beside the same page served from uncompressed rows
(a plain copy, as serving the files themselves) and from tables made at other
Brotli qualities. Prints figures; it is not a test.

Run under an X server, from the build folder:
  xvfb-run -a -s "-screen 0 1600x1000x24" python3 tools/bench/page/library_view_bench.py \\
      --host tools/bench/page/library_view_host --front-end ../src [--runs 7]

Every run is a fresh window (a fresh web process, so nothing is cached yet).
The page loads with an empty library; then the host is told to answer the
game list, and the time is taken inside the page from that moment until the
eleven cards' covers have arrived, decoded and been painted. The cover of the
first game is already shown by the carousel at load, so its card reuses it.
Runs alternate between the tables so that the machine's state favours none.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "app", "tests", "gui"))
import webdriver  # noqa: E402

SHOW = """
var done = arguments[arguments.length - 1];
var start = performance.now();
window.velmoraHost.command.invoke('bench_show_library', {}).then(function () {
  function check() {
    var images = Array.from(document.querySelectorAll('#cards .card .cover img'));
    if (images.length !== 11 || !images.every(function (i) { return i.complete; })) {
      requestAnimationFrame(check);
      return;
    }
    Promise.all(images.map(function (i) { return i.decode(); })).then(function () {
      requestAnimationFrame(function () {
        var ok = images.every(function (i) { return i.naturalWidth === 1774; });
        done([ok, performance.now() - start]);
      });
    }, function (e) { done([false, String(e)]); });
  }
  check();
});
"""


# What the page's script pays for a download: one full redraw of the library
# (counts, cards, carousel, profile: what the frame after a payload runs),
# timed over many redraws of an install in progress; then what the progress
# handler itself costs for each payload, and the frame after a burst of them.
DRAWS = """
var done = arguments[arguments.length - 1];
var total = 26214400, n = 400;
downloading = 'zerlin';
function payload(i) {
  return {id: 'zerlin', percent: Math.floor(i * 99 / n), phase: 'download',
          received: Math.floor(total * i / n), total: total};
}
var start = performance.now();
for (var i = 1; i <= n; i++) { progress = payload(i); updateGlobalProgress(progress); draw(); }
var perDraw = (performance.now() - start) / n;
start = performance.now();
for (var j = 1; j <= n; j++) onProgressPayload(payload(j));
var perPayload = (performance.now() - start) / n;
var burstEnd = performance.now();
requestAnimationFrame(function () {
  requestAnimationFrame(function () {
    var frame = performance.now() - burstEnd;
    downloading = null; progress = null; updateGlobalProgress(); draw();
    done([perDraw, perPayload, frame]);
  });
});
"""


def one_run(driver, host, table, front_end):
    os.environ["LIBRARY_VIEW_TABLE"] = table
    os.environ["LIBRARY_VIEW_FRONT_END"] = front_end
    with webdriver.Session(driver, host, timeout=120) as session:
        session.wait_for("var c = document.getElementById('featured-cover');"
                         "return document.readyState === 'complete' && c && c.complete;",
                         timeout=60)
        ok, value = session.execute_async(SHOW)
        if not ok:
            raise SystemExit("the library view did not show its covers: %s" % value)
        per_draw, per_payload, frame = session.execute_async(DRAWS)
        rss = None
        try:
            with open("/proc/%d/status" % session.program_pid()) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        rss = int(line.split()[1]) / 1024
        except OSError:
            pass
        return value, rss, (per_draw, per_payload, frame)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True, help="the library_view_host program")
    parser.add_argument("--front-end", required=True, help="the src/ folder")
    parser.add_argument("--driver", default=shutil.which("WebKitWebDriver") or "WebKitWebDriver")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--tables", default="embedded,stored,quality:5,quality:1",
                        help="comma-separated: embedded, stored, quality:N")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        raise SystemExit("no X display: run under xvfb-run")
    tables = args.tables.split(",")
    front_end = os.path.abspath(args.front_end)

    print("Serving cost in the host, without the window:")
    for table in tables:
        run = subprocess.run([args.host, "--table", table, "--front-end", front_end,
                              "--measure-only"], capture_output=True, text=True, check=True)
        print("  " + run.stdout.strip())

    times = {t: [] for t in tables}
    peaks = {t: [] for t in tables}
    costs = []
    for _ in range(args.runs):
        for table in tables:
            ms, peak, cost = one_run(args.driver, args.host, table, front_end)
            times[table].append(ms)
            costs.append(cost)
            if peak:
                peaks[table].append(peak)

    print("\nLibrary view, game list answered -> eleven covers painted (%d fresh windows each):"
          % args.runs)
    for table in tables:
        t = sorted(times[table])
        peak = " ; window process peak memory %.0f MB" % max(peaks[table]) if peaks[table] else ""
        print("  %-10s median %6.1f ms  min %6.1f  max %6.1f%s" % (
            table, statistics.median(t), t[0], t[-1], peak))
    draws, payloads, frames = zip(*costs)
    print("\nScript time of one full redraw of the library: median %.3f ms (max %.3f);"
          " of the progress handler per payload: median %.4f ms; the two frames after a burst"
          " of 400 payloads: median %.0f ms" % (statistics.median(draws), max(draws),
                                               statistics.median(payloads),
                                               statistics.median(frames)))


if __name__ == "__main__":
    main()
