"""The test release service (tools/release_service) as the window tests and
the page benchmarks run it: catalogs signed with the test build's key, and
the service started on a free port over a folder of its own."""

import os
import subprocess
import sys


def sign(tools, key, catalog, manifest):
    """Writes the signed envelope of the catalog file `catalog` to `manifest`."""
    subprocess.run([sys.executable, os.path.join(tools, "sign_catalog.py"), "sign", key, catalog,
                    manifest], check=True)


def start(tools, root, state):
    """Starts the service over `root`, with no request log and no behaviour
    rules left in `state` from an earlier run; returns the process, which
    ends once its stdin closes, and the port it listens on."""
    for name in ("requests.log", "behaviour.json"):
        try:
            os.remove(os.path.join(state, name))
        except FileNotFoundError:
            pass
    process = subprocess.Popen(
        [sys.executable, os.path.join(tools, "release_service.py"), "--root", root, "--state",
         state, "--exit-on-stdin-eof"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("PORT "):
        raise AssertionError("the release service did not start: %r" % line)
    return process, int(line.split()[1])
