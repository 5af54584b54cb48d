#!/usr/bin/env python3
"""Kills a package install with SIGKILL at random moments and checks what it left.

A game is installed once; then, round after round, an install (of the same
version again, or of the other version) is started and killed after a random
delay somewhere in the time a whole install takes. After each kill:

  * the game whose record the data folder holds still passes the
    installed-game check, except in the one moment of a reinstall of the same
    version between moving the old folder aside and moving the new one in
    (the record's folder is then absent and its "-replaced-" folder holds it);
  * nothing lies outside the data folder;
  * an install started afresh succeeds and passes the check.

Exits 0 when every round holds, 1 otherwise; prints a line of counts.
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

GAME = "zerlin"
PART_SIZE = 1 << 20


def make_package(folder, served, version, rng):
    """A Deflate archive of a game of `version`, cut into parts under `served`."""
    archive = os.path.join(folder, f"{version}.zip")
    words = [bytes(rng.choices(b"abcdefghijklmnopqrstuvwxyz", k=rng.randint(3, 9)))
             for _ in range(4000)]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("desktop.mjs", f"export const version = '{version}';\n")
        z.writestr("package.json", json.dumps({"name": GAME, "main": "desktop.mjs",
                                               "version": version}))
        for i in range(150):
            text = b" ".join(rng.choices(words, k=12000))
            noise = rng.randbytes(20000)
            z.writestr(f"assets/{i // 25}/file-{i}.bin", text + noise)
    data = open(archive, "rb").read()
    os.remove(archive)
    parts = []
    for n, start in enumerate(range(0, len(data), PART_SIZE)):
        chunk = data[start:start + PART_SIZE]
        path = f"/packages/{GAME}/{version}/part-{n:03d}"
        file = os.path.join(served, path.lstrip("/"))
        os.makedirs(os.path.dirname(file), exist_ok=True)
        with open(file, "wb") as f:
            f.write(chunk)
        parts.append({"path": path, "size": len(chunk), "sha256": hashlib.sha256(chunk).hexdigest()})
    descriptor = {"version": version, "size": len(data),
                  "sha256": hashlib.sha256(data).hexdigest(), "parts": parts}
    descriptor_file = os.path.join(folder, f"{version}.json")
    with open(descriptor_file, "w") as f:
        json.dump(descriptor, f)
    return descriptor_file


class Service:
    def __init__(self, script, root, state):
        self.process = subprocess.Popen(
            [sys.executable, script, "--root", root, "--state", state, "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            raise RuntimeError(f"the release service did not start: {line!r}")
        self.base_url = f"https://127.0.0.1:{int(line.split()[1])}"
        self.ca_file = os.path.join(state, "cert.pem")

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--kills", type=int, default=40)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    temp = tempfile.mkdtemp(prefix="velmora-crash-")
    failures = []
    try:
        served = os.path.join(temp, "served")
        state = os.path.join(temp, "state")
        packages = os.path.join(temp, "packages")
        work = os.path.join(temp, "work")
        data = os.path.join(work, "data")
        for folder in (served, state, packages, work):
            os.makedirs(folder)
        descriptors = {v: make_package(packages, served, v, rng) for v in ("1.4.0", "1.5.0")}
        # Parts come in small pieces with short pauses, so that the download
        # takes about as long as the unpack and the kills fall in both.
        with open(os.path.join(state, "behaviour.json"), "w") as f:
            json.dump({"*": {"chunk_size": 131072, "chunk_delay": 0.002}}, f)
        service = Service(args.service, served, state)
        try:
            def install(version):
                return subprocess.Popen(
                    [args.driver, "install", data, service.base_url, service.ca_file, GAME,
                     descriptors[version]],
                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

            def check():
                out = subprocess.run([args.driver, "check", data, GAME], capture_output=True,
                                     text=True, check=True).stdout
                return json.loads(out)

            def install_fully(version, label):
                started = time.monotonic()
                p = install(version)
                out, _ = p.communicate(timeout=120)
                took = time.monotonic() - started
                state_now = check()
                if p.returncode != 0 or not state_now["valid"] or \
                        state_now["record"]["version"] != version:
                    failures.append(f"{label}: install of {version} failed: {out.strip()} "
                                    f"{state_now}")
                return took

            def outside_data():
                return sorted(set(os.listdir(work)) - {"data"})

            install_fully("1.4.0", "first install")
            whole = max(install_fully("1.4.0", "timing"), install_fully("1.4.0", "timing"))

            counts = {"download": 0, "unpack": 0, "after": 0, "finished": 0, "between moves": 0}
            for round_number in range(args.kills):
                current = check()["record"]["version"]
                version = current if rng.random() < 0.5 else (
                    "1.5.0" if current == "1.4.0" else "1.4.0")
                delay = rng.uniform(0.0, whole * 1.05)
                p = install(version)
                time.sleep(delay)
                p.kill()
                p.wait()
                if p.returncode == 0:
                    counts["finished"] += 1
                after = check()
                download = os.path.join(data, "downloads", "")
                downloads = os.listdir(download) if os.path.isdir(download) else []
                if after["staging"]:
                    counts["unpack"] += 1
                elif downloads:
                    counts["download"] += 1
                else:
                    counts["after"] += 1

                label = f"round {round_number} ({version} over {current}, kill at {delay:.3f} s)"
                folder = after["record"]["folder"] if after["record"] else None
                between_moves = (after["record"] is not None and not after["folder_exists"]
                                 and any(name.startswith(folder + "-replaced-")
                                         for name in after["replaced"]))
                if between_moves:
                    counts["between moves"] += 1
                elif not after["valid"]:
                    failures.append(f"{label}: the installed game fails its check: {after}")
                if outside_data():
                    failures.append(f"{label}: outside the data folder: {outside_data()}")

                install_fully(version, label)
                if outside_data():
                    failures.append(f"{label}: outside the data folder: {outside_data()}")
                # Leftovers of killed installs stay until the game is removed; the
                # test clears them so that the rounds do not fill the disk.
                home = os.path.join(data, "games", GAME)
                for name in os.listdir(home):
                    if "-staging-" in name or "-replaced-" in name:
                        shutil.rmtree(os.path.join(home, name), ignore_errors=True)
        finally:
            service.stop()
    finally:
        shutil.rmtree(temp, ignore_errors=True)

    print(f"seed {seed}; whole install {whole:.3f} s; kills landed: " +
          ", ".join(f"{k} {v}" for k, v in counts.items()))
    # With this many kills spread over a whole install, both halves are hit
    # unless something is badly off (the rounds would then prove little).
    if args.kills >= 20 and (counts["download"] == 0 or counts["unpack"] == 0):
        failures.append("the kills did not fall in both the download and the unpack")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
