"""The real launcher executable's start-up, before any window: it clears what
the retired games left in a prepared data folder and keeps everything else,
and it stops with its own message when the system gives it no thread for the
application context.

  launcher_start_test.py --binary velmora-games-launcher

Each run has a temporary HOME and a display that does not exist, so a start
that gets past the context thread stops where the window would be made.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
DATA = "Velmora Games Launcher"
THREAD_FAILURE = "unable to create thread with 8MiB stack: "
BUILD_FAILURE = "Erro ao iniciar o Velmora Games Launcher: "

# Files of the data folder as (path, content); folders are implied.
RETIRED = [
    ("yaskel.json", '{"folder":"1.0.0-aaaaaaaaaaaa","version":"1.0.0"}'),
    ("games/yaskel/1.0.0-aaaaaaaaaaaa/desktop.mjs", "x"),
    ("ombrith.json", '{"folder":"2.1.0-bbbbbbbbbbbb","version":"2.1.0"}'),
    ("games/ombrith/2.1.0-bbbbbbbbbbbb/jogo/dados.bin", "y"),
]
KEPT = [
    ("zerlin.json", '{"folder":"1.2.0-cccccccccccc","version":"1.2.0"}'),
    ("games/zerlin/1.2.0-cccccccccccc/desktop.mjs", "z"),
    ("movask.json", '{"folder":"3.0.0-dddddddddddd","version":"3.0.0"}'),
    ("games/movask/3.0.0-dddddddddddd/desktop.mjs", "m"),
    ("launcher.json", '{"folder":"1.15.0-eeeeeeeeeeee","version":"1.15.0"}'),
    ("launcher/1.15.0-eeeeeeeeeeee/Velmora Games.exe", "r"),
    ("streamer.json", '{"username":"ana"}'),
    ("games/yaskel-extra/keep.txt", "not a retired id"),
    ("yaskel.json.bak", "not a record"),
]


class Home:
    """A temporary HOME whose data folder holds `files`."""

    def __init__(self, files):
        self.path = tempfile.mkdtemp(prefix="velmora-start-")
        self.data = os.path.join(self.path, ".config", DATA)
        for name, content in files:
            full = os.path.join(self.data, name)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(content)

    def env(self):
        env = dict(os.environ, HOME=self.path, XDG_CONFIG_HOME=os.path.join(self.path, ".config"),
                   DISPLAY=":987654", GDK_BACKEND="x11")
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def exists(self, name):
        return os.path.lexists(os.path.join(self.data, name))

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


def start(home, address_space=None):
    """Runs the launcher once; address_space: a limit in bytes (ulimit -v)."""
    def limit():
        if address_space is not None:
            _, hard = resource.getrlimit(resource.RLIMIT_AS)
            resource.setrlimit(resource.RLIMIT_AS, (address_space, hard))
    return subprocess.run([ARGS.binary], env=home.env(), preexec_fn=limit, capture_output=True,
                          text=True, errors="replace", timeout=60)


def past_the_context_thread(run):
    """None: the run stopped before the context thread was asked for (too
    little room even to load); otherwise whether the thread was made."""
    if THREAD_FAILURE in run.stderr:
        return False
    if BUILD_FAILURE in run.stderr or "application context" in run.stderr:
        return True
    return None


def limit_without_room_for_the_thread():
    """The smallest address-space limit under which the launcher gets as far
    as the context thread, found by halving: below it the launcher cannot even
    load; just above it the thread's 8 MiB stack is what finds no room. None
    when no limit lets it load (the sanitizers reserve all they need at once)."""
    home = Home([])
    try:
        low, high = 0, 64 << 20
        while past_the_context_thread(start(home, high)) is None:
            low, high = high, high * 2
            if high > 64 << 30:
                return None
        while high - low > 256 << 10:
            middle = (low + high) // 2
            if past_the_context_thread(start(home, middle)) is None:
                low = middle
            else:
                high = middle
        return high
    finally:
        home.close()


class LauncherStart(unittest.TestCase):
    def check_the_data_folder(self, home):
        for name, _ in RETIRED:
            self.assertFalse(home.exists(name), name)
        self.assertFalse(home.exists("games/yaskel"))
        self.assertFalse(home.exists("games/ombrith"))
        for name, content in KEPT:
            self.assertTrue(home.exists(name), name)
            with open(os.path.join(home.data, name)) as f:
                self.assertEqual(f.read(), content, name)

    def test_the_retired_games_leftovers_go_and_everything_else_stays(self):
        home = Home(RETIRED + KEPT)
        try:
            run = start(home)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn(BUILD_FAILURE, run.stderr)
            self.check_the_data_folder(home)
        finally:
            home.close()

    def test_no_thread_for_the_context_stops_the_start_with_the_systems_reason(self):
        limit = limit_without_room_for_the_thread()
        if limit is None:
            self.skipTest("the launcher does not load under any address-space limit here")
        home = Home(RETIRED + KEPT)
        try:
            run = start(home, limit)
            self.assertEqual(run.stderr, THREAD_FAILURE +
                             "Resource temporarily unavailable (os error 11)\n")
            self.assertEqual(run.returncode, 1)
            # The retired games were cleared before the thread was asked for.
            self.check_the_data_folder(home)
        finally:
            home.close()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    ARGS, _ = parser.parse_known_args()
    suite = unittest.TestLoader().loadTestsFromTestCase(LauncherStart)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
