#!/usr/bin/env python3
"""Writes the package folders of the demo release, and builds the release.

  demo_packages.py --runner RUNNER_EXECUTABLE [--key KEY.pem --release RELEASE] OUT

OUT/<id>/ for each of the launcher's eleven games: "desktop.mjs" (the small
game of game/desktop.mjs, which exports `start`) and "package.json" ("main"
"desktop.mjs", version 1.0.0, the title as "productName"). OUT/launcher/: the
demo runner as "Velmora Games.exe", and a package.json with the launcher's own
version, so that the demo offers no newer launcher. Folders are rewritten
whole. Prints one ID=FOLDER line per package, as release_tool.py build takes them.

With --key and --release it then builds the release folder RELEASE from them,
signed with KEY.pem, in parts of 4 KiB so that a package of some size comes
in several, as scripts/run.sh does.
"""

import argparse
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
PART_SIZE = "4K"
COLOURS = ["#6d28d9", "#be185d", "#0f766e", "#b45309", "#1d4ed8", "#15803d",
           "#9f1239", "#4338ca", "#0e7490", "#a16207", "#7e22ce"]


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def fresh_folder(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)


def write_game(out, index, game_id, title):
    folder = os.path.join(out, game_id)
    fresh_folder(folder)
    with open(os.path.join(here, "game", "desktop.mjs"), encoding="utf-8") as f:
        template = f.read()
    constants = json.dumps({"id": game_id, "title": title, "colour": COLOURS[index]},
                           ensure_ascii=False)
    write(os.path.join(folder, "desktop.mjs"), template.replace("__GAME__", constants))
    manifest = {"name": f"velmora-{game_id}", "productName": title, "version": GAME_VERSION,
                "type": "module", "main": "desktop.mjs"}
    write(os.path.join(folder, "package.json"), json.dumps(manifest, indent=2) + "\n")


def write_runner(out, executable):
    folder = os.path.join(out, catalog_rules.RUNNER_ID)
    fresh_folder(folder)
    target = os.path.join(folder, catalog_rules.RUNNER_REQUIRED_FILE)
    shutil.copyfile(executable, target)
    os.chmod(target, 0o755)
    manifest = {"name": "velmora-demo-runner", "version": RUNNER_VERSION}
    write(os.path.join(folder, "package.json"), json.dumps(manifest, indent=2) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runner", required=True, help="the built demo runner")
    parser.add_argument("--key", help="the release's signing key (PEM)")
    parser.add_argument("--release", help="the release folder to build")
    parser.add_argument("out")
    args = parser.parse_args()
    if (args.key is None) != (args.release is None):
        parser.error("--key and --release go together")
    os.makedirs(args.out, exist_ok=True)
    write_runner(args.out, args.runner)
    for index, (game_id, title) in enumerate(catalog_rules.BUILTIN_GAMES):
        write_game(args.out, index, game_id, title)
    packages = [f"{package_id}={os.path.join(args.out, package_id)}"
                for package_id in [catalog_rules.RUNNER_ID] + catalog_rules.GAME_IDS]
    if args.release is None:
        print("\n".join(packages))
        return 0
    return release_tool.main(["build", "--key", args.key, "--out", args.release,
                              "--part-size", PART_SIZE, *packages])


if __name__ == "__main__":
    sys.exit(main())
