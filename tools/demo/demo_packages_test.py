#!/usr/bin/env python3
"""Tests of the demo packages and the demo release built from them: every game
carries its assets file of a few MiB, the same bytes on every build, and comes
in parts of 1 MiB; --version publishes a newer version of one game; and
building the release sets no pace for the service that serves it.

  demo_packages_test.py [--runner PATH] [unittest arguments]
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "release_service"))
sys.path.insert(0, here)

import catalog_rules as rules  # noqa: E402
import demo_packages  # noqa: E402

TOOL = os.path.join(here, "demo_packages.py")
RELEASE_TOOL = os.path.join(here, "..", "release_service", "release_tool.py")
ASSETS = "assets/demo-assets.bin"
MIB = 1 << 20
RUNNER = None


def run(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True)


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


class DemoRelease(unittest.TestCase):
    """One release for the whole class, then a second build with one game updated."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.dir = cls.temp.name
        cls.runner = RUNNER
        if cls.runner is None:
            cls.runner = os.path.join(cls.dir, "runner")
            with open(cls.runner, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
        cls.key = os.path.join(cls.dir, "signing-key.pem")
        made = run(RELEASE_TOOL, "new-key", cls.key)
        assert made.returncode == 0, made.stderr
        cls.setting = made.stdout.strip()
        cls.packages = os.path.join(cls.dir, "packages")
        cls.release = os.path.join(cls.dir, "release")
        cls.first = cls.build()
        cls.first_catalog = cls.published()
        cls.first_assets = {game_id: read(os.path.join(cls.packages, game_id, ASSETS))
                            for game_id in rules.GAME_IDS}
        cls.update = cls.build("--version", "zerlin=1.1.0")
        cls.update_catalog = cls.published()

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    @classmethod
    def build(cls, *extra):
        return run(TOOL, "--runner", cls.runner, "--key", cls.key, "--release", cls.release,
                   *extra, cls.packages)

    @classmethod
    def published(cls):
        return rules.verify_envelope_text(read(os.path.join(cls.release, "manifest.json"), "r"),
                                          cls.setting)

    def test_the_builds_succeed_and_verify(self):
        self.assertEqual(self.first.returncode, 0, self.first.stderr)
        self.assertEqual(self.update.returncode, 0, self.update.stderr)
        verified = run(RELEASE_TOOL, "verify", "--key", self.key, self.release)
        self.assertEqual(verified.returncode, 0, verified.stderr)

    def test_every_game_carries_assets_of_its_own_size_that_do_not_compress(self):
        sizes = [len(self.first_assets[game_id]) for game_id in rules.GAME_IDS]
        self.assertEqual(sizes, [demo_packages.assets_size(i) for i in range(len(sizes))])
        self.assertTrue(2.9 * MIB < sizes[0] < 3 * MIB, sizes[0])
        self.assertTrue(7.9 * MIB < sizes[-1] < 8 * MIB, sizes[-1])
        self.assertEqual(len(set(self.first_assets.values())), len(rules.GAME_IDS))
        for game_id, data in self.first_assets.items():
            with self.subTest(game=game_id):
                sample = data[:MIB]
                self.assertGreater(len(zlib.compress(sample, 9)), len(sample))
                # The game itself never reads them.
                desktop = read(os.path.join(self.packages, game_id, "desktop.mjs"), "r")
                self.assertNotIn("demo-assets", desktop)

    def test_the_assets_are_the_same_bytes_on_every_build(self):
        for game_id in rules.GAME_IDS:
            with self.subTest(game=game_id):
                self.assertEqual(read(os.path.join(self.packages, game_id, ASSETS)),
                                 self.first_assets[game_id])

    def test_every_game_comes_in_parts_of_one_mib_and_its_archive_holds_the_assets(self):
        for game_id in rules.GAME_IDS:
            with self.subTest(game=game_id):
                descriptor = self.first_catalog["games"][game_id]
                parts = descriptor["parts"]
                self.assertEqual(len(parts), -(-descriptor["size"] // MIB))
                # The package fits the parts its assets' size promises, with no crumb.
                self.assertEqual(len(parts), -(-len(self.first_assets[game_id]) // MIB))
                self.assertTrue(all(part["size"] == MIB for part in parts[:-1]))
                self.assertLessEqual(parts[-1]["size"], MIB)
                joined = b"".join(read(os.path.join(self.release, part["path"].lstrip("/")))
                                  for part in parts)
                self.assertEqual(hashlib.sha256(joined).hexdigest(), descriptor["sha256"])
                archive = os.path.join(self.dir, f"{game_id}.zip")
                with open(archive, "wb") as f:
                    f.write(joined)
                with zipfile.ZipFile(archive) as z:
                    self.assertEqual(z.read(ASSETS), self.first_assets[game_id])

    def test_an_update_of_one_game_raises_the_serial_and_keeps_the_other_packages(self):
        self.assertEqual(self.update_catalog["serial"], self.first_catalog["serial"] + 1)
        zerlin = self.update_catalog["games"]["zerlin"]
        self.assertEqual(zerlin["version"], "1.1.0")
        self.assertNotEqual(zerlin["sha256"], self.first_catalog["games"]["zerlin"]["sha256"])
        manifest = json.loads(read(os.path.join(self.packages, "zerlin", "package.json"), "r"))
        self.assertEqual(manifest["version"], "1.1.0")
        for game_id in rules.GAME_IDS[1:]:
            with self.subTest(game=game_id):
                self.assertEqual(self.update_catalog["games"][game_id],
                                 self.first_catalog["games"][game_id])
        self.assertEqual(self.update_catalog["launcher"], self.first_catalog["launcher"])
        # The older version stays served, for a launcher in the middle of fetching it.
        old = self.first_catalog["games"]["zerlin"]["parts"][0]["path"]
        self.assertTrue(os.path.isfile(os.path.join(self.release, old.lstrip("/"))))

    def test_a_wrong_version_is_refused_before_anything_is_written(self):
        before = read(os.path.join(self.release, "manifest.json"))
        for spec in ("zerlin", "ombrith=1.0.0", "zerlin=1..0", "zerlin=", "zerlin=1 0"):
            with self.subTest(spec=spec):
                refused = self.build("--version", spec)
                self.assertEqual(refused.returncode, 2, refused.stdout)
                self.assertIn("--version", refused.stderr)
        self.assertEqual(read(os.path.join(self.release, "manifest.json")), before)
        manifest = json.loads(read(os.path.join(self.packages, "zerlin", "package.json"), "r"))
        self.assertEqual(manifest["version"], "1.1.0")

    def test_building_the_release_sets_no_pace(self):
        for top, _, files in os.walk(self.dir):
            with self.subTest(folder=top):
                self.assertNotIn("behaviour.json", files)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--runner":
        RUNNER = sys.argv[2]
        del sys.argv[1:3]
    unittest.main()
