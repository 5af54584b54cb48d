#!/usr/bin/env python3
"""Tests of the demo game runner: what it finds from the id, what it reports,
and, when a display is there, its window.

  demo_runner_test.py --runner PATH [unittest arguments]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

RUNNER = None
DATA_FOLDER = "Velmora Games Launcher"
SETTINGS_FOLDER = "Velmora Kestrom Ravel Licenciada"
USER_VARIABLES = ("VELMORA_TIKTOK_USER", "TIKTOK_USER", "TIKTOK_USERNAME")


class DemoRunner(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-runner-")
        self.addCleanup(shutil.rmtree, self.home)
        self.config = os.path.join(self.home, "config")
        self.data = os.path.join(self.config, DATA_FOLDER)

    def install(self, game_id, folder="1.0.0-0123456789ab", record=None, entry=True):
        package = os.path.join(self.data, "games", game_id, folder)
        os.makedirs(package, exist_ok=True)
        if entry:
            with open(os.path.join(package, "desktop.mjs"), "w") as f:
                f.write("export function start() {}\n")
        with open(os.path.join(package, "package.json"), "w") as f:
            json.dump({"productName": "Zerlin Ostrune", "main": "desktop.mjs"}, f)
        with open(os.path.join(self.data, f"{game_id}.json"), "w") as f:
            f.write(record if record is not None else
                    json.dumps({"folder": folder, "version": "1.0.0"}))
        return package

    def environment(self, display=False, **variables):
        env = {k: v for k, v in os.environ.items() if k not in USER_VARIABLES}
        # GLib's error texts in English, whatever the machine's language.
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, LC_ALL="C.UTF-8")
        if not display:
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
        for name, value in variables.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def report(self, argument="--velmora-game=zerlin", **variables):
        run = subprocess.run([RUNNER, argument], env=self.environment(**variables),
                             capture_output=True, text=True, timeout=20)
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(len(lines), 1, run.stdout)
        return json.loads(lines[0])

    def log_lines(self, config=None):
        log = os.path.join(config or self.config, SETTINGS_FOLDER, "demo-runner.log")
        with open(log, encoding="utf-8") as f:
            return [json.loads(line) for line in f.read().splitlines()]

    def test_reports_the_game_the_user_and_the_folder_it_found_without_a_display(self):
        package = self.install("zerlin")
        started = time.monotonic()
        got = self.report(VELMORA_TIKTOK_USER="ana_streams", TIKTOK_USER="ana_streams",
                          TIKTOK_USERNAME="ana_streams")
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(got, {"game": "zerlin", "user": "ana_streams", "folder": package})
        self.assertEqual(self.log_lines(), [got])

    def test_each_start_adds_one_line_to_its_log(self):
        self.install("zerlin")
        first = self.report(VELMORA_TIKTOK_USER="Ëva 🎮")
        second = self.report(argument="--velmora-game=movask")
        self.assertEqual(first["user"], "Ëva 🎮")
        self.assertEqual(second["game"], "movask")
        self.assertEqual(self.log_lines(), [first, second])

    def test_user_name_comes_from_the_first_variable_that_holds_one(self):
        self.install("zerlin")
        cases = [(("a", "b", "c"), "a"), ((None, "b", "c"), "b"), (("", "", "c"), "c"),
                 (("", None, None), ""), ((None, None, None), "")]
        for values, expected in cases:
            with self.subTest(values):
                got = self.report(**dict(zip(USER_VARIABLES, values)))
                self.assertEqual(got["user"], expected)

    def test_config_folder_is_home_config_without_an_absolute_xdg_config_home(self):
        home_config = os.path.join(self.home, ".config")
        package = os.path.join(home_config, DATA_FOLDER, "games", "zerlin", "v")
        os.makedirs(package)
        open(os.path.join(package, "desktop.mjs"), "w").close()
        with open(os.path.join(home_config, DATA_FOLDER, "zerlin.json"), "w") as f:
            json.dump({"folder": "v", "version": "1"}, f)
        for value in (None, "", "relative/config"):
            with self.subTest(XDG_CONFIG_HOME=value):
                got = self.report(XDG_CONFIG_HOME=value)
                self.assertEqual(got["folder"], package)
        self.assertEqual(len(self.log_lines(home_config)), 3)

    def test_a_game_it_cannot_find_is_reported_with_the_reason(self):
        outside = os.path.join(self.home, "outside")
        os.makedirs(outside)
        open(os.path.join(outside, "desktop.mjs"), "w").close()
        cases = [
            ("no install record", lambda: None, "zerlin", "No such file"),
            ("a record that is not JSON", lambda: self.install("zerlin", record="{"), "zerlin",
             "zerlin.json"),
            ("a record that is an array", lambda: self.install("zerlin", record="[]"), "zerlin",
             "objeto JSON"),
            ("a record without folder",
             lambda: self.install("zerlin", record='{"version":"1.0.0"}'), "zerlin", "folder"),
            ("a record whose folder climbs out",
             lambda: self.install("zerlin", record='{"folder":"../../../outside"}'), "zerlin",
             "folder"),
            ("a folder without desktop.mjs", lambda: self.install("zerlin", entry=False), "zerlin",
             "desktop.mjs"),
            ("an id that is a path", lambda: self.install("zerlin"), "../zerlin",
             "id de jogo inválido"),
        ]
        for label, prepare, game_id, reason in cases:
            with self.subTest(label):
                shutil.rmtree(self.config, ignore_errors=True)
                prepare()
                got = self.report(argument=f"--velmora-game={game_id}", VELMORA_TIKTOK_USER="ana")
                self.assertEqual(got["game"], game_id)
                self.assertEqual(got["user"], "ana")
                self.assertIsNone(got["folder"])
                self.assertIn(reason, got["error"])

    def test_without_a_game_argument_it_prints_its_usage(self):
        run = subprocess.run([RUNNER], env=self.environment(), capture_output=True, text=True,
                             timeout=20)
        self.assertEqual(run.returncode, 2)
        self.assertIn("--velmora-game=", run.stderr)
        self.assertEqual(run.stdout, "")

    @unittest.skipUnless(os.environ.get("DISPLAY") and shutil.which("xdotool"),
                         "no X display or no xdotool")
    def test_shows_a_window_until_it_is_closed(self):
        self.install("zerlin")
        child = subprocess.Popen([RUNNER, "--velmora-game=zerlin"],
                                 env=self.environment(display=True, VELMORA_TIKTOK_USER="ana"),
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(child.stdout.close)
        self.addCleanup(lambda: child.poll() is None and child.kill())
        self.assertEqual(json.loads(child.stdout.readline())["user"], "ana")
        window = None
        # A bound, not a pace: built with the sanitizers, on a machine busy
        # with the other tests, the runner has taken more than 15 s to show
        # its window.
        deadline = time.monotonic() + 60
        while window is None and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--all", "--pid", str(child.pid),
                                    "--name", "Zerlin Ostrune"],
                                   capture_output=True, text=True)
            window = found.stdout.split()[-1] if found.stdout.split() else None
            time.sleep(0.2)
        self.assertIsNotNone(window, "no window titled with the game's name")
        time.sleep(0.5)
        self.assertIsNone(child.poll(), "the runner ended while its window was open")
        # Enter on the focused "Fechar" button closes the window, and the runner ends.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        self.assertEqual(child.wait(timeout=60), 0)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] != "--runner":
        raise SystemExit(__doc__)
    RUNNER = sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
