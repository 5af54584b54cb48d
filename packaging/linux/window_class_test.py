"""Starts the launcher under the X display and checks that its window carries
the class its desktop entry names in StartupWMClass, which is how a desktop
ties the open window to the entry (and its icon) in docks and task bars.

  window_class_test.py --binary LAUNCHER --desktop-entry FILE

Exits with 77 (skipped) when there is no X display.
"""

import argparse
import configparser
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TITLE = "Velmora Games"


def visible_window(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                              "--name", "^%s$" % TITLE], capture_output=True, text=True)
        ids = out.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.05)
    return None


def wm_class(wid):
    out = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], capture_output=True, text=True,
                         check=True).stdout
    found = re.fullmatch(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"\s*', out)
    if not found:
        raise AssertionError("unexpected WM_CLASS: %r" % out)
    return found.group(1), found.group(2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--desktop-entry", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: skipped")
        return 77

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(args.desktop_entry, encoding="utf-8")
    expected = entry["Desktop Entry"]["StartupWMClass"]

    home = tempfile.mkdtemp(prefix="velmora-wmclass-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    # A session of its own, so that the web view's helper processes end with it.
    log = open(os.path.join(home, "launcher.log"), "w+")
    launcher = subprocess.Popen([os.path.abspath(args.binary)], env=env, cwd=home, start_new_session=True,
                                stdout=log, stderr=subprocess.STDOUT)
    try:
        wid = visible_window(launcher.pid, 30.0)
        if wid is None:
            launcher.poll()
            log.seek(0)
            print("the launcher showed no window (status %s):\n%s" % (launcher.returncode,
                                                                      log.read()))
            return 1
        instance, klass = wm_class(wid)
        print("WM_CLASS %r, %r; StartupWMClass %r" % (instance, klass, expected))
        # Desktops compare StartupWMClass with the class; Wayland's application
        # id is the instance name, so both must be the one text.
        if klass != expected or instance != expected:
            return 1
        return 0
    finally:
        try:
            os.killpg(launcher.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            launcher.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(launcher.pid, signal.SIGKILL)
            launcher.wait()
        log.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
