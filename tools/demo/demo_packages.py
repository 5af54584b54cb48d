#!/usr/bin/env python3
"""Writes the package folders of the demo release, and builds the release.

  demo_packages.py --runner RUNNER_EXECUTABLE [--key KEY.pem --release RELEASE]
                   [--version ID=VERSION ...] OUT

OUT/<id>/ for each of the launcher's eleven games: "desktop.mjs" (the small
game of game/desktop.mjs, which exports `start`), "package.json" ("main"
"desktop.mjs", version 1.0.0, the title as "productName") and
"assets/demo-assets.bin", about 3 to 8 MiB of seeded pseudo-random bytes that the
game never reads: they give the window a download to watch and the storage
view a size to show. OUT/launcher/: the demo runner as "Velmora Games.exe",
and a package.json with the launcher's own version, so that the demo offers no
newer launcher. --version gives a package another version (in its package.json
too), e.g. zerlin=1.1.0 for an update of one game. Folders are rewritten whole.
Prints one ID=FOLDER line per package, as release_tool.py build takes them.

With --key and --release it then builds the release folder RELEASE from them,
signed with KEY.pem, in parts of 1 MiB, as scripts/run.sh does; the serial is
one more than the published one.
"""

import argparse
import hashlib
import json
import os
import shutil
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "release_service"))

import catalog_rules  # noqa: E402
import release_tool  # noqa: E402

GAME_VERSION = "1.0.0"
# The launcher's own version: a runner of this version is no update.
RUNNER_VERSION = "1.15.0"
PART_SIZE = "1M"
# The assets file: a size of its own for each game, the same bytes on every
# build (so a rebuild makes the same packages), and none that compress, so
# that the download is as long as the file. Each is a little under a whole or
# half MiB, so that the rest of the package still fits: the first game comes
# in three full parts, not three and a crumb.
ASSETS_FILE = os.path.join("assets", "demo-assets.bin")
ASSETS_SMALLEST = 3 << 20
ASSETS_STEP = 512 << 10
ASSETS_ROOM = 16 << 10
COLOURS = ["#6d28d9", "#be185d", "#0f766e", "#b45309", "#1d4ed8", "#15803d",
           "#9f1239", "#4338ca", "#0e7490", "#a16207", "#7e22ce"]


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def fresh_folder(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)


def assets_size(index):
    """Just under 3 MiB for the first game, rising by 512 KiB to just under 8 MiB."""
    return ASSETS_SMALLEST + index * ASSETS_STEP - ASSETS_ROOM


def assets_bytes(game_id, size):
    return hashlib.shake_256(f"velmora demo assets {game_id}".encode("utf-8")).digest(size)


def write_game(out, index, game_id, title, version=GAME_VERSION):
    folder = os.path.join(out, game_id)
    fresh_folder(folder)
    with open(os.path.join(here, "game", "desktop.mjs"), encoding="utf-8") as f:
        template = f.read()
    constants = json.dumps({"id": game_id, "title": title, "colour": COLOURS[index]},
                           ensure_ascii=False)
    write(os.path.join(folder, "desktop.mjs"), template.replace("__GAME__", constants))
    manifest = {"name": f"velmora-{game_id}", "productName": title, "version": version,
                "type": "module", "main": "desktop.mjs"}
    write(os.path.join(folder, "package.json"), json.dumps(manifest, indent=2) + "\n")
    os.makedirs(os.path.join(folder, "assets"))
    with open(os.path.join(folder, ASSETS_FILE), "wb") as f:
        f.write(assets_bytes(game_id, assets_size(index)))


def write_runner(out, executable, version=RUNNER_VERSION):
    folder = os.path.join(out, catalog_rules.RUNNER_ID)
    fresh_folder(folder)
    target = os.path.join(folder, catalog_rules.RUNNER_REQUIRED_FILE)
    shutil.copyfile(executable, target)
    os.chmod(target, 0o755)
    manifest = {"name": "velmora-demo-runner", "version": version}
    write(os.path.join(folder, "package.json"), json.dumps(manifest, indent=2) + "\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="the built demo runner")
    parser.add_argument("--key", help="the release's signing key (PEM)")
    parser.add_argument("--release", help="the release folder to build")
    parser.add_argument("--version", action="append", default=[], metavar="ID=VERSION",
                        help="another version for one package (default: games 1.0.0, "
                             f"the runner {RUNNER_VERSION})")
    parser.add_argument("out")
    args = parser.parse_args(argv)
    if (args.key is None) != (args.release is None):
        parser.error("--key and --release go together")
    versions = {}
    for spec in args.version:
        package_id, sep, version = spec.partition("=")
        if not sep or package_id not in [catalog_rules.RUNNER_ID] + catalog_rules.GAME_IDS:
            parser.error(f"--version {spec}: not ID=VERSION with the id of a demo package")
        fault = catalog_rules.version_problem(version)
        if fault:
            parser.error(f"--version {spec}: {fault}")
        versions[package_id] = version
    os.makedirs(args.out, exist_ok=True)
    write_runner(args.out, args.runner, versions.get(catalog_rules.RUNNER_ID, RUNNER_VERSION))
    for index, (game_id, title) in enumerate(catalog_rules.BUILTIN_GAMES):
        write_game(args.out, index, game_id, title, versions.get(game_id, GAME_VERSION))
    packages = [f"{package_id}={os.path.join(args.out, package_id)}"
                for package_id in [catalog_rules.RUNNER_ID] + catalog_rules.GAME_IDS]
    if args.release is None:
        print("\n".join(packages))
        return 0
    return release_tool.main(["build", "--key", args.key, "--out", args.release,
                              "--part-size", PART_SIZE, *packages])


if __name__ == "__main__":
    sys.exit(main())
