#!/usr/bin/env python3
"""Sets the pace at which the demo's release service sends the package parts.

  demo_pace.py RATE STATE

RATE is bytes per second, or a number with K, M or G (powers of 1024), e.g.
2M; "off" sends at full speed. STATE is the service's state folder
(build-demo/demo/service for scripts/run.sh). The pace is a behaviour rule in
STATE/behaviour.json (see release_service.py): every path but the catalog
"/manifest.json" is sent in small pieces with a pause between them, so the
start-up check stays quick while a download takes long enough to watch. The
service reads the rule afresh for every request, so a new pace holds from the
next part on, also while the launcher's window is open.

scripts/run.sh sets the demo's pace with it; the tests that serve the demo
release set none and get the parts at full speed.
"""

import argparse
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "release_service"))

import release_tool  # noqa: E402

RULES_FILE = "behaviour.json"
# Twenty pieces a second: the progress moves smoothly at any pace.
PIECES_PER_SECOND = 20
SMALLEST_PIECE = 1024


def pace_rules(rate):
    """The service's rules that send everything but the catalog at `rate` bytes a second."""
    piece = max(SMALLEST_PIECE, rate // PIECES_PER_SECOND)
    return {"/manifest.json": {}, "*": {"chunk_size": piece, "chunk_delay": round(piece / rate, 6)}}


def set_pace(state, rate):
    """Writes the rules for `rate` into `state` (None: removes them). Returns the rules."""
    os.makedirs(state, exist_ok=True)
    path = os.path.join(state, RULES_FILE)
    if rate is None:
        if os.path.exists(path):
            os.remove(path)
        return None
    rules = pace_rules(rate)
    # In one step: the service may read the file while it is written.
    temporary = f"{path}.tmp-{os.getpid()}"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(rules, f)
        f.write("\n")
    os.replace(temporary, path)
    return rules


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("rate", help='bytes per second (e.g. 2M, 256K) or "off"')
    parser.add_argument("state", help="the release service's state folder")
    args = parser.parse_args(argv)
    if args.rate.strip().lower() == "off":
        rate = None
    else:
        try:
            rate = release_tool.parse_size(args.rate)
        except argparse.ArgumentTypeError as fault:
            parser.error(f"{fault}; give bytes per second, e.g. 2M, or off")
    rules = set_pace(args.state, rate)
    if rules is None:
        print("demo release service: parts at full speed")
    else:
        rule = rules["*"]
        print(f"demo release service: parts at {rate / (1 << 20):.2f} MiB/s "
              f"({rule['chunk_size']} bytes every {rule['chunk_delay']:.3f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
