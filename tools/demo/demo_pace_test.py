#!/usr/bin/env python3
"""Tests of the demo's download pace: the rule it writes for the release
service, and what the real service then does with the parts and the catalog."""

import json
import os
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

import demo_pace  # noqa: E402

TOOL = os.path.join(here, "demo_pace.py")
SERVICE = os.path.join(here, "..", "release_service", "release_service.py")
MIB = 1 << 20


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


class PaceRule(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.addCleanup(self.temp.cleanup)
        self.state = os.path.join(self.temp.name, "service")
        self.rules_file = os.path.join(self.state, "behaviour.json")

    def rules(self):
        with open(self.rules_file, encoding="utf-8") as f:
            return json.load(f)

    def test_pieces_and_pauses_add_up_to_the_rate_and_the_catalog_is_left_alone(self):
        for rate in (2 * MIB, 256 << 10, 5 * MIB, 3000, 1):
            with self.subTest(rate=rate):
                rules = demo_pace.pace_rules(rate)
                self.assertEqual(rules["/manifest.json"], {})
                rule = rules["*"]
                self.assertEqual(set(rule), {"chunk_size", "chunk_delay"})
                self.assertGreaterEqual(rule["chunk_size"], demo_pace.SMALLEST_PIECE)
                self.assertAlmostEqual(rule["chunk_size"] / rule["chunk_delay"], rate,
                                       delta=rate * 0.001)

    def test_the_command_writes_the_rule_and_off_takes_it_away(self):
        written = run("2M", self.state)
        self.assertEqual(written.returncode, 0, written.stderr)
        self.assertEqual(self.rules(), demo_pace.pace_rules(2 * MIB))
        self.assertIn("2.00 MiB/s", written.stdout)

        slower = run("256K", self.state)
        self.assertEqual(slower.returncode, 0, slower.stderr)
        self.assertEqual(self.rules(), demo_pace.pace_rules(256 << 10))
        self.assertEqual(os.listdir(self.state), ["behaviour.json"])

        off = run("off", self.state)
        self.assertEqual(off.returncode, 0, off.stderr)
        self.assertFalse(os.path.exists(self.rules_file))
        self.assertEqual(run("OFF", self.state).returncode, 0)

    def test_a_rate_that_is_no_size_is_refused_and_leaves_the_rule_as_it_was(self):
        self.assertEqual(run("1M", self.state).returncode, 0)
        for rate in ("0", "fast", "2.5M", "2X", ""):
            with self.subTest(rate=rate):
                refused = run(rate, self.state)
                self.assertEqual(refused.returncode, 2, refused.stdout)
                self.assertIn("bytes per second", refused.stderr)
                self.assertEqual(self.rules(), demo_pace.pace_rules(MIB))


class PacedService(unittest.TestCase):
    """The rule through the real release service."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.temp.name, "release")
        cls.state = os.path.join(cls.temp.name, "service")
        os.makedirs(os.path.join(cls.root, "packages"))
        cls.part = os.urandom(MIB)
        cls.catalog = os.urandom(512 << 10)
        with open(os.path.join(cls.root, "packages", "part-000"), "wb") as f:
            f.write(cls.part)
        with open(os.path.join(cls.root, "manifest.json"), "wb") as f:
            f.write(cls.catalog)
        cls.service = subprocess.Popen(
            [sys.executable, SERVICE, "--root", cls.root, "--state", cls.state, "--port", "0",
             "--exit-on-stdin-eof"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = cls.service.stdout.readline().split()
        assert line[:1] == ["PORT"], line
        cls.base = f"https://127.0.0.1:{line[1]}"
        cls.context = ssl.create_default_context(cafile=os.path.join(cls.state, "cert.pem"))

    @classmethod
    def tearDownClass(cls):
        cls.service.stdin.close()
        cls.service.wait(timeout=10)
        cls.temp.cleanup()

    def fetch(self, path):
        started = time.monotonic()
        with urllib.request.urlopen(self.base + path, context=self.context, timeout=60) as answer:
            body = answer.read()
        return body, time.monotonic() - started

    def test_a_part_comes_whole_and_no_faster_than_the_pace(self):
        demo_pace.set_pace(self.state, 4 * MIB)
        body, seconds = self.fetch("/packages/part-000")
        self.assertEqual(body, self.part)
        rule = demo_pace.pace_rules(4 * MIB)["*"]
        pauses = -(-len(self.part) // rule["chunk_size"]) - 1
        # The pauses alone take this long; nothing can make the part come sooner.
        self.assertGreaterEqual(seconds, pauses * rule["chunk_delay"])

    def test_the_catalog_is_not_paced(self):
        # At this pace the catalog would take eight seconds.
        demo_pace.set_pace(self.state, 64 << 10)
        body, seconds = self.fetch("/manifest.json")
        self.assertEqual(body, self.catalog)
        self.assertLess(seconds, 4)

    def test_without_the_rule_the_service_sends_at_full_speed(self):
        demo_pace.set_pace(self.state, None)
        self.assertFalse(os.path.exists(os.path.join(self.state, "behaviour.json")))
        body, seconds = self.fetch("/packages/part-000")
        self.assertEqual(body, self.part)
        # A pace of 64 KiB/s would take sixteen seconds.
        self.assertLess(seconds, 8)


if __name__ == "__main__":
    unittest.main()
