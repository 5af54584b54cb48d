#!/usr/bin/env python3
"""Tests of the release tool: building release folders, its refusals, and verify."""

import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

import catalog_rules as rules  # noqa: E402
import sign_catalog  # noqa: E402

TOOL = os.path.join(here, "release_tool.py")
SIGNER = os.path.join(here, "sign_catalog.py")


def run(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def make_game(folder, game_id, version="1.0.0", main="desktop.mjs", extra=None):
    write(os.path.join(folder, "desktop.mjs"), "export function start() {}\n")
    write(os.path.join(folder, "package.json"),
          json.dumps({"name": game_id, "main": main, "version": version}))
    for name, data in (extra or {}).items():
        write(os.path.join(folder, name), data)
    return folder


def make_runner(folder):
    write(os.path.join(folder, rules.RUNNER_REQUIRED_FILE), "#!/bin/sh\nexit 0\n")
    write(os.path.join(folder, "package.json"), json.dumps({"version": "1.15.0"}))
    return folder


def envelope_of(catalog_bytes, signature=b"\0" * 64):
    return json.dumps({"payload": sign_catalog.url64(catalog_bytes),
                       "signature": sign_catalog.url64(signature)})


class ReleaseFolders(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.addCleanup(self.temp.cleanup)
        self.dir = self.temp.name
        self.key = os.path.join(self.dir, "key.pem")
        made = run(TOOL, "new-key", self.key)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.setting = made.stdout.strip()
        self.out = os.path.join(self.dir, "release")
        self.runner = make_runner(os.path.join(self.dir, "pkg", "launcher"))
        self.zerlin = make_game(os.path.join(self.dir, "pkg", "zerlin"), "zerlin",
                                extra={"assets/level 1.txt": "níveis\n", "assets/empty/.keep": ""})
        self.movask = make_game(os.path.join(self.dir, "pkg", "movask"), "movask", "2.1.0-beta+3")

    def build(self, *packages, extra=()):
        return run(TOOL, "build", "--key", self.key, "--out", self.out, *extra, *packages)

    def standard_packages(self):
        return [f"launcher={self.runner}", f"zerlin={self.zerlin}", f"movask={self.movask}"]

    def published(self):
        with open(os.path.join(self.out, "manifest.json")) as f:
            return rules.verify_envelope_text(f.read(), self.setting)

    def test_builds_a_whole_release_folder_that_verifies(self):
        built = self.build(*self.standard_packages(), extra=["--part-size", "100"])
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertIn(f"CATALOG_PUBLIC_KEY={self.setting}", built.stdout)

        manifest = self.published()
        self.assertEqual(manifest["serial"], 1)
        self.assertEqual(manifest["launcher"]["version"], "1.15.0")
        self.assertEqual(sorted(manifest["games"]), ["movask", "zerlin"])
        self.assertEqual(manifest["games"]["movask"]["version"], "2.1.0-beta+3")

        # catalog.json holds exactly the signed bytes.
        with open(os.path.join(self.out, "manifest.json")) as f:
            payload = json.load(f)["payload"]
        with open(os.path.join(self.out, "catalog.json"), "rb") as f:
            self.assertEqual(f.read(), rules.decode_base64(payload, rules.URL_SAFE))

        for package_id, descriptor in [("launcher", manifest["launcher"])] + \
                list(manifest["games"].items()):
            name = rules.package_folder_name(descriptor["version"], descriptor["sha256"])
            archive = os.path.join(self.out, "packages", package_id, name + ".zip")
            with open(archive, "rb") as f:
                data = f.read()
            self.assertEqual(hashlib.sha256(data).hexdigest(), descriptor["sha256"])
            self.assertEqual(len(data), descriptor["size"])
            self.assertGreater(len(descriptor["parts"]), 1)
            joined = b""
            for part in descriptor["parts"]:
                self.assertTrue(part["path"].startswith(f"/packages/{package_id}/{name}/"))
                self.assertLessEqual(part["size"], 100)
                with open(os.path.join(self.out, part["path"][1:]), "rb") as f:
                    piece = f.read()
                self.assertEqual(hashlib.sha256(piece).hexdigest(), part["sha256"])
                joined += piece
            self.assertEqual(joined, data)
            self.assertEqual(rules.descriptor_problems(package_id, descriptor), [])

        with zipfile.ZipFile(os.path.join(self.out, "packages", "zerlin", rules.package_folder_name(
                "1.0.0", manifest["games"]["zerlin"]["sha256"]) + ".zip")) as archive:
            self.assertEqual(archive.namelist(), ["assets/empty/.keep", "assets/level 1.txt",
                                                  "desktop.mjs", "package.json"])

        # Every file with its SHA-256, as sha256sum -c reads them.
        with open(os.path.join(self.out, "SHA256SUMS")) as f:
            sums = [line.split("  ", 1) for line in f.read().splitlines()]
        self.assertGreater(len(sums), 6)
        for digest, relative in sums:
            with open(os.path.join(self.out, relative), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, relative)

        checked = run(TOOL, "verify", "--key", self.key, self.out)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertIn("every package's parts", checked.stdout)
        checked = run(TOOL, "verify", "--key", self.setting,
                      os.path.join(self.out, "manifest.json"))
        self.assertEqual(checked.returncode, 0, checked.stderr)

    def test_a_rebuild_raises_the_serial_and_keeps_the_same_package_files(self):
        self.assertEqual(self.build(*self.standard_packages()).returncode, 0)
        first = self.published()
        self.assertEqual(self.build(*self.standard_packages()).returncode, 0)
        second = self.published()
        self.assertEqual(second["serial"], 2)
        self.assertEqual(second["games"], first["games"])
        built = self.build(*self.standard_packages(), extra=["--serial", "2"])
        self.assertEqual(built.returncode, 0)
        self.assertEqual(self.published()["serial"], 2)

    def test_the_catalog_it_writes_signs_alike_with_the_signing_tool(self):
        self.assertEqual(self.build(*self.standard_packages()).returncode, 0)
        signed = run(SIGNER, "sign", self.key, os.path.join(self.out, "catalog.json"))
        self.assertEqual(signed.returncode, 0, signed.stderr)
        manifest = rules.verify_envelope_text(signed.stdout.strip(), self.setting)
        self.assertEqual(manifest["serial"], 1)

    def test_refuses_what_the_launcher_would_refuse_and_publishes_nothing(self):
        d = self.dir

        def game(name, **kwargs):
            return make_game(os.path.join(d, "cases", name), "zerlin", **kwargs)

        nested = os.path.join(d, "cases", "nested")
        write(os.path.join(nested, "game", "desktop.mjs"), "export function start() {}\n")
        write(os.path.join(nested, "package.json"), json.dumps({"main": "desktop.mjs",
                                                                "version": "1.0.0"}))
        bare_runner = os.path.join(d, "cases", "bare-runner")
        write(os.path.join(bare_runner, "bin", rules.RUNNER_REQUIRED_FILE), "x")
        no_manifest = os.path.join(d, "cases", "no-manifest")
        write(os.path.join(no_manifest, "desktop.mjs"), "export function start() {}\n")
        linked = game("linked")
        os.symlink("/etc/passwd", os.path.join(linked, "passwd"))
        huge = game("huge")
        with open(os.path.join(huge, "big.bin"), "wb") as f:
            f.truncate(rules.MAX_DECLARED_INSTALL_SIZE)
        backslash = game("backslash", extra={"a\\b.txt": "x"})

        runner = f"launcher={self.runner}"
        cases = [
            ("game without desktop.mjs at its top", [runner, f"zerlin={nested}"],
             [], "Pacote inválido (desktop.mjs ausente)."),
            ("runner without its executable at its top", [f"launcher={bare_runner}"],
             ["--version", "launcher=1.15.0"], "Pacote inválido (Velmora Games.exe ausente)."),
            ("package.json naming another entry",
             [runner, f"zerlin={game('main', main='index.mjs')}"], [], rules.SAYS_NEEDS_REPAIR),
            ("package.json with another version", [runner, f"zerlin={game('v', version='1.0')}"],
             ["--version", "zerlin=1.0.0"], rules.SAYS_NEEDS_REPAIR),
            ("game without package.json", [runner, f"zerlin={no_manifest}"],
             ["--version", "zerlin=1.0.0"], rules.SAYS_NEEDS_REPAIR),
            ("version with two dots", [runner, f"zerlin={game('dots', version='1..0')}"],
             [], rules.SAYS_PACKAGE_INVALID),
            ("version with a slash", [runner, f"zerlin={game('slash', version='1/0')}"],
             [], rules.SAYS_PACKAGE_INVALID),
            ("empty version", [runner, f"zerlin={self.zerlin}"],
             ["--version", "zerlin="], rules.SAYS_PACKAGE_INVALID),
            ("a game the launcher does not know", [runner, f"yaskel={self.zerlin}"],
             [], "neither"),
            ("no game runner", [f"zerlin={self.zerlin}"], [], "needs the game runner"),
            ("a package given twice", [runner, f"zerlin={self.zerlin}", f"zerlin={self.zerlin}"],
             [], "given twice"),
            ("a symbolic link", [runner, f"zerlin={linked}"], [], "symbolic link"),
            ("a backslash in a name", [runner, f"zerlin={backslash}"], [], "folder separator"),
            ("files above the install limit", [runner, f"zerlin={huge}"],
             [], rules.SAYS_TOO_BIG_TO_INSTALL),
            ("more than 60 parts", [runner, f"zerlin={self.zerlin}"],
             ["--part-size", "4"], "use --part-size"),
            ("a serial beyond 64 bits", [runner], ["--serial", str(1 << 64)], "outside 0 to"),
            ("a negative serial", [runner], ["--serial", "-1"], "outside 0 to"),
        ]
        for label, packages, extra, expected in cases:
            with self.subTest(label):
                built = self.build(*packages, extra=extra)
                self.assertEqual(built.returncode, 1, built.stdout + built.stderr)
                self.assertIn(expected, built.stderr)
                self.assertTrue(built.stderr.startswith("refused: "), built.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.out, "manifest.json")))
                self.assertFalse(os.path.exists(os.path.join(self.out, "packages")), label)

    def test_refuses_a_serial_below_the_published_one_and_keeps_it(self):
        built = self.build(*self.standard_packages(), extra=["--serial", "7"])
        self.assertEqual(built.returncode, 0)
        with open(os.path.join(self.out, "manifest.json")) as f:
            before = f.read()
        built = self.build(*self.standard_packages(), extra=["--serial", "6"])
        self.assertEqual(built.returncode, 1)
        self.assertIn(rules.SAYS_CATALOG_OLD, built.stderr)
        with open(os.path.join(self.out, "manifest.json")) as f:
            self.assertEqual(f.read(), before)

    def test_an_unreadable_published_catalog_needs_a_serial_given(self):
        write(os.path.join(self.out, "manifest.json"), "not an envelope")
        built = self.build(*self.standard_packages())
        self.assertEqual(built.returncode, 1)
        self.assertIn("give --serial", built.stderr)
        built = self.build(*self.standard_packages(), extra=["--serial", "5"])
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertEqual(self.published()["serial"], 5)

    def test_refuses_a_catalog_too_large_to_be_fetched(self):
        # Twelve packages of some 50 parts each: over 600 part entries.
        packages = [f"launcher={make_runner(os.path.join(self.dir, 'big', 'launcher'))}"]
        noise = os.urandom(5000)
        write(os.path.join(self.dir, "big", "launcher", "noise.bin"), noise)
        for game_id in rules.GAME_IDS:
            folder = make_game(os.path.join(self.dir, "big", game_id), game_id,
                               extra={"noise.bin": noise})
            packages.append(f"{game_id}={folder}")
        built = self.build(*packages, extra=["--part-size", "110"])
        self.assertEqual(built.returncode, 1, built.stdout)
        self.assertIn(rules.SAYS_UPDATE_CATALOG_INVALID, built.stderr)
        self.assertIn("larger --part-size", built.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "manifest.json")))

    def test_verify_says_why_an_envelope_or_a_release_fails(self):
        self.assertEqual(self.build(*self.standard_packages(), extra=["--part-size", "100"])
                         .returncode, 0)
        with open(os.path.join(self.out, "manifest.json")) as f:
            good = json.load(f)
        with open(os.path.join(self.out, "catalog.json"), "rb") as f:
            catalog = f.read()
        other_key = os.path.join(self.dir, "other.pem")
        run(TOOL, "new-key", other_key)

        def signed(data):
            return json.loads(run(SIGNER, "sign", self.key, self.write_temp(data)).stdout)

        high_s = base64.urlsafe_b64decode(good["signature"] + "==")
        high_s = high_s[:63] + bytes([high_s[63] | 0x80])
        tampered = catalog.replace(b'"serial":1', b'"serial":9')
        cases = [
            ("signed with another key", good, other_key, rules.SAYS_SIGNATURE_INVALID),
            ("payload changed after signing", dict(good, payload=sign_catalog.url64(tampered)),
             self.key, rules.SAYS_SIGNATURE_INVALID),
            ("S not below the group order", dict(good, signature=sign_catalog.url64(high_s)),
             self.key, rules.SAYS_SIGNATURE_INVALID),
            ("signature over the base64 text",
             dict(good, signature=signed(good["payload"].encode())["signature"]),
             self.key, rules.SAYS_SIGNATURE_INVALID),
            ('an "=" inside the payload', dict(good, payload="AB=C" + good["payload"]),
             self.key, rules.SAYS_UPDATE_CATALOG_INVALID),
            ("the payload in the standard alphabet",
             dict(good, payload=base64.b64encode(b"\xfb\xff" + catalog).decode()),
             self.key, rules.SAYS_UPDATE_CATALOG_INVALID),
            ("a payload over 100000 characters", dict(good, payload="A" * 100004),
             self.key, rules.SAYS_UPDATE_CATALOG_INVALID),
            ("no signature member", {"payload": good["payload"]}, self.key,
             rules.SAYS_CATALOG_INVALID),
            ("a text that is no JSON", "{payload", self.key, rules.SAYS_CATALOG_INVALID),
            ("a text over 140000 bytes", json.dumps(good) + " " * 140000, self.key,
             rules.SAYS_CATALOG_TOO_LARGE),
            ("a signed catalog without games", signed(b'{"serial":1,"launcher":' +
                                                      json.dumps(json.loads(catalog)["launcher"])
                                                      .encode() + b"}"),
             self.key, rules.SAYS_CATALOG_INCOMPLETE),
            ("a key setting of the bare 32 bytes", good, self.setting[16:], rules.SAYS_KEY_FORMAT),
            ("a key setting outside the alphabet", good, "*" + self.setting[1:],
             rules.SAYS_KEY_INVALID),
            ("a key that is no curve point", good,
             base64.b64encode(rules.ED25519_SPKI_PREFIX + (2).to_bytes(32, "little")).decode(),
             rules.SAYS_KEY_INVALID),
        ]
        for label, envelope, key, expected in cases:
            with self.subTest(label):
                text = envelope if isinstance(envelope, str) else json.dumps(envelope)
                checked = run(TOOL, "verify", "--key", key, self.write_temp(text.encode()))
                self.assertEqual(checked.returncode, 1, checked.stdout)
                self.assertIn(f'"{expected}"', checked.stderr)

        checked = run(TOOL, "verify", "--key", self.key, "--previous-serial", "2", self.out)
        self.assertEqual(checked.returncode, 1)
        self.assertIn(rules.SAYS_CATALOG_OLD, checked.stderr)

        zerlin = json.loads(catalog)["games"]["zerlin"]
        first_part = os.path.join(self.out, zerlin["parts"][0]["path"][1:])
        with open(first_part, "rb") as f:
            original = f.read()
        write(first_part, b"x" + original[1:])
        checked = run(TOOL, "verify", "--key", self.key, self.out)
        self.assertEqual(checked.returncode, 1)
        self.assertIn("zerlin: part", checked.stderr)
        self.assertIn("Download danificado. Tente novamente.", checked.stderr)
        os.remove(first_part)
        checked = run(TOOL, "verify", "--key", self.key, self.out)
        self.assertIn("Download indisponível. Tente novamente.", checked.stderr)

    def test_verify_accepts_a_game_the_launcher_does_not_know_as_the_launcher_does(self):
        self.assertEqual(self.build(*self.standard_packages()).returncode, 0)
        with open(os.path.join(self.out, "catalog.json"), "rb") as f:
            catalog = json.loads(f.read())
        catalog["games"]["yaskel"] = dict(catalog["games"]["zerlin"], version="../x")
        signed = run(SIGNER, "sign", self.key,
                     self.write_temp(json.dumps(catalog).encode()))
        checked = run(TOOL, "verify", "--key", self.key, self.write_temp(signed.stdout.encode()))
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertIn("note: yaskel is not one of the launcher's games", checked.stdout)

    def write_temp(self, data):
        handle, path = tempfile.mkstemp(dir=self.dir)
        with os.fdopen(handle, "wb") as f:
            f.write(data)
        return path


class LauncherRules(unittest.TestCase):
    def test_strict_base64(self):
        cases = [("", b""), ("Zg", b"f"), ("Zg==", b"f"), ("Zg=", b"f"), ("Zm9v", b"foo"),
                 ("Zh", None), ("Z", None), ("Zg=g", None), ("Z g", None), ("Zm9v\n", None),
                 ("-_8", b"\xfb\xff")]
        for text, expected in cases:
            with self.subTest(text):
                self.assertEqual(rules.decode_base64(text, rules.URL_SAFE), expected)
        self.assertIsNone(rules.decode_base64("+/8", rules.URL_SAFE))
        self.assertIsNone(rules.decode_base64("-_8", rules.STANDARD))
        self.assertEqual(rules.decode_base64("+/8", rules.STANDARD), b"\xfb\xff")

    def test_catalog_reading_rules(self):
        part = '{"path":"/p","size":1,"sha256":"a"}'
        descriptor = '{"version":"1","size":1,"sha256":"a","parts":[%s]}' % part
        readable = [
            '{"serial":0,"launcher":%s,"games":{}}' % descriptor,
            '{"serial":18446744073709551615,"launcher":%s,"games":{},"x":[{"y":[1.5]}]}'
            % descriptor,
            '[3,%s,{"zerlin":%s}]' % (descriptor, descriptor),
            '{"serial":1,"launcher":["1",1,"a",[["/p",1,"a"]]],"games":{}}\n ',
        ]
        unreadable = [
            '{"serial":1.0,"launcher":%s,"games":{}}' % descriptor,
            '{"serial":1e2,"launcher":%s,"games":{}}' % descriptor,
            '{"serial":-0,"launcher":%s,"games":{}}' % descriptor,
            '{"serial":18446744073709551616,"launcher":%s,"games":{}}' % descriptor,
            '{"serial":"1","launcher":%s,"games":{}}' % descriptor,
            '{"serial":1,"serial":2,"launcher":%s,"games":{}}' % descriptor,
            '{"serial":1,"launcher":%s}' % descriptor,
            '{"serial":1,"launcher":%s,"games":[]}' % descriptor,
            '[1,%s]' % descriptor,
            '{"serial":1,"launcher":%s,"games":{}} x' % descriptor,
            '{"serial":1,"launcher":{"version":1,"size":1,"sha256":"a","parts":[]},"games":{}}',
            '{"serial":1,"launcher":{"version":"\\ud800","size":1,"sha256":"a","parts":[]},'
            '"games":{}}',
        ]
        for text in readable:
            with self.subTest(text):
                rules.read_manifest(text.encode())
        for text in unreadable:
            with self.subTest(text):
                with self.assertRaises(ValueError):
                    rules.read_manifest(text.encode())
        twice = rules.read_manifest(('{"serial":1,"launcher":%s,"games":{"a":%s,"a":%s}}' % (
            descriptor, descriptor, descriptor.replace('"1"', '"2"', 1))).encode())
        self.assertEqual(twice["games"]["a"]["version"], "2")

    def test_point_encodings(self):
        p = rules.ED25519_P
        one = (1).to_bytes(32, "little")
        self.assertTrue(rules.is_curve_point(one))                      # y = 1, x = 0
        self.assertFalse(rules.is_curve_point((1 | 1 << 255).to_bytes(32, "little")))  # -0
        self.assertFalse(rules.is_curve_point((p + 1).to_bytes(32, "little")))  # y not below p
        self.assertFalse(rules.is_curve_point((2).to_bytes(32, "little")))      # no root
        basepoint_y = 4 * pow(5, -1, p) % p
        self.assertTrue(rules.is_curve_point(basepoint_y.to_bytes(32, "little")))

    def test_entry_name_rule(self):
        for name in ["a/../b", "./a", "a\\b", "a//b", "a/b/"]:
            self.assertIsNone(rules.entry_name_problem(name), name)
        for name in ["../a", "a/../../b", "/a", "\\a", "C:a", "a\0b", "a/../.."]:
            self.assertIsNotNone(rules.entry_name_problem(name), name)

    def test_descriptor_limits(self):
        def descriptor(size=10, parts=1, version="1.0.0", sha="0" * 64, path="/p"):
            return {"version": version, "size": size, "sha256": sha,
                    "parts": [{"path": path, "size": 1, "sha256": sha}] * parts}
        self.assertEqual(rules.descriptor_problems("zerlin", descriptor()), [])
        self.assertEqual(rules.descriptor_problems("zerlin", descriptor(size=300_000_000,
                                                                         parts=60)), [])
        for label, bad in [("size 0", descriptor(size=0)),
                           ("size over", descriptor(size=300_000_001)),
                           ("no parts", descriptor(parts=0)), ("61 parts", descriptor(parts=61)),
                           ("upper-case hex", descriptor(sha="A" * 64)),
                           ("63 hex", descriptor(sha="0" * 63)),
                           ("version ..", descriptor(version="..")),
                           ("version :", descriptor(version="1:0")),
                           ("path without slash", descriptor(path="p"))]:
            with self.subTest(label):
                problems = rules.descriptor_problems("zerlin", bad)
                self.assertEqual(len(problems), 1, problems)
                self.assertEqual(problems[0].says, rules.SAYS_PACKAGE_INVALID)
        self.assertTrue(rules.descriptor_problems("../x", descriptor()))


if __name__ == "__main__":
    unittest.main()
