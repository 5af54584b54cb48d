#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the page's first script
call, for the launcher (or any program on its host) beside a bare WebKitGTK
window showing the same front-end files. Prints figures; it is not a test.

Run under an X server, for instance:
  xvfb-run -a -s "-screen 0 1600x1000x24" python3 startup_bench.py \\
      --program launcher=build/app/velmora-games-launcher \\
      --program bare=build/tools/bench/startup/bare_webview --bare-folder src

Each program prints "startup-trace first-page-message <CLOCK_MONOTONIC ns>"
on its standard error stream when the page's first script call arrives (the
host does so only with VELMORA_STARTUP_TRACE=1). Runs alternate between the
programs, each in a fresh temporary HOME, so that caches favour neither.
"""

import argparse
import os
import selectors
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MARK = b"startup-trace first-page-message "


def one_run(argv, timeout):
    home = tempfile.mkdtemp(prefix="velmora-bench-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), VELMORA_STARTUP_TRACE="1")
    # The launcher's background release check goes to a closed local port
    # instead of the network.
    for name in ("https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"):
        env[name] = "http://127.0.0.1:9"
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
    started = time.monotonic_ns()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            start_new_session=True)
    result = None
    try:
        sel = selectors.DefaultSelector()
        sel.register(proc.stderr, selectors.EVENT_READ)
        buffer = b""
        deadline = time.monotonic() + timeout
        while result is None and time.monotonic() < deadline:
            if not sel.select(timeout=max(0.0, deadline - time.monotonic())):
                continue
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            for line in buffer.split(b"\n")[:-1]:
                if line.startswith(MARK):
                    result = (int(line[len(MARK):]) - started) / 1e6
            buffer = buffer.split(b"\n")[-1]
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        proc.wait()
        proc.stderr.close()
        shutil.rmtree(home, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", action="append", required=True, metavar="NAME=PATH",
                        help="a program to time; the one named 'bare' gets --bare-folder")
    parser.add_argument("--bare-folder", help="the front-end folder for the bare window")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--timeout", type=float, default=20.0)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no X display: run under xvfb-run")

    programs = []
    for item in args.program:
        name, _, path = item.partition("=")
        argv = [path] + ([args.bare_folder] if name == "bare" else [])
        programs.append((name, argv))

    times = {name: [] for name, _ in programs}
    for name, argv in programs:  # one unmeasured start each warms the file cache
        one_run(argv, args.timeout)
    for _ in range(args.runs):
        for name, argv in programs:
            times[name].append(one_run(argv, args.timeout))

    print("time from process start to the page's first script call, %d runs each" % args.runs)
    print("%-10s %10s %10s %10s %8s" % ("program", "median ms", "min ms", "max ms", "failed"))
    for name, _ in programs:
        good = [t for t in times[name] if t is not None]
        failed = len(times[name]) - len(good)
        if good:
            print("%-10s %10.1f %10.1f %10.1f %8d" % (name, statistics.median(good), min(good),
                                                       max(good), failed))
        else:
            print("%-10s %10s %10s %10s %8d" % (name, "-", "-", "-", failed))


if __name__ == "__main__":
    main()
