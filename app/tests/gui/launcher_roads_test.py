"""The user's main roads through the page, in the real window, against the
real back end and the test release service (tools/release_service): a build
of the launcher whose release settings name the service (reached through a
test proxy), real signed catalogs, real ZIP packages and a real game runner
(a small shell program that records its start and plays until told to end).

  launcher_roads_test.py --driver WebKitWebDriver --binary LAUNCHER_FOR_TEST_SERVICE
      --release-key KEY.pem --release-state STATE --release-tools TOOLS

A road whose command this build of the back end does not offer yet (it
answers with its "not available" text) is skipped, naming the command.
"""

import argparse
import hashlib
import io
import json
import os
import shutil
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import held_proxy  # noqa: E402
import release_service_process  # noqa: E402
import webdriver  # noqa: E402
from scripted_page import MIB, PageSession  # noqa: E402

ARGS = None
PENDING = ("Esta fun\u00e7\u00e3o ainda n\u00e3o est\u00e1 dispon\u00edvel nesta vers\u00e3o do "
           "launcher.")
OFFLINE = ("Sem conex\u00e3o com o servidor de atualiza\u00e7\u00f5es. "
           "Os jogos instalados continuam dispon\u00edveis.")
DATA_FOLDER = "Velmora Games Launcher"

# Records its start, then plays until the test leaves the file "end-game" in
# HOME (the session's own temporary HOME, which the launcher passes on).
RUNNER = b"""#!/bin/sh
printf '%s|%s|%s\\n' "$1" "$VELMORA_TIKTOK_USER" "$(pwd)" >> "$HOME/runner-starts.txt"
while [ ! -e "$HOME/end-game" ]; do sleep 0.1; done
rm -f "$HOME/end-game"
"""


def zip_bytes(files):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.external_attr = 0o755 << 16
            archive.writestr(info, data)
    return out.getvalue()


def game_files(version, payload):
    return {"package.json": json.dumps({"main": "desktop.mjs", "version": version}).encode(),
            "desktop.mjs": b"export default {};\n",
            "payload.bin": os.urandom(payload)}


class ReleaseService:
    """The test release service on a free port, serving catalogs signed with
    the test build's key and packages split into parts."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="velmora-roads-")
        self.process, self.port = release_service_process.start(ARGS.release_tools, self.root,
                                                                ARGS.release_state)

    def package(self, pid, version, files, parts=1):
        data = zip_bytes(files)
        step = -(-len(data) // parts)
        descriptor = {"version": version, "size": len(data),
                      "sha256": hashlib.sha256(data).hexdigest(), "parts": []}
        os.makedirs(os.path.join(self.root, "packages"), exist_ok=True)
        for index in range(parts):
            piece = data[index * step:(index + 1) * step]
            path = "/packages/%s-%s.part%d" % (pid, version, index + 1)
            with open(os.path.join(self.root, path.lstrip("/")), "wb") as f:
                f.write(piece)
            descriptor["parts"].append({"path": path, "size": len(piece),
                                        "sha256": hashlib.sha256(piece).hexdigest()})
        return descriptor

    def publish(self, catalog):
        source = os.path.join(self.root, "catalog.json")
        with open(source, "w") as f:
            json.dump(catalog, f)
        release_service_process.sign(ARGS.release_tools, ARGS.release_key, source,
                                     os.path.join(self.root, "manifest.json"))

    def behave(self, rules):
        with open(os.path.join(ARGS.release_state, "behaviour.json"), "w") as f:
            json.dump(rules, f)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        shutil.rmtree(self.root, ignore_errors=True)


def install_by_hand(data_dir, gid, version, sha256):
    """An installed game as the installer leaves it: record and package folder."""
    folder = "%s-%s" % (version, sha256[:12])
    package = os.path.join(data_dir, "games", gid, folder)
    os.makedirs(package, exist_ok=True)
    for name, data in game_files(version, 16).items():
        with open(os.path.join(package, name), "wb") as f:
            f.write(data)
    with open(os.path.join(data_dir, gid + ".json"), "w") as f:
        json.dump({"folder": folder, "version": version}, f)


class Roads(unittest.TestCase):
    """One launcher for the class, started with the test proxy holding its
    start-up check until the installed games are in place."""

    online = True

    @classmethod
    def setUpClass(cls):
        cls.service = ReleaseService()
        cls.catalog = cls.make_catalog(cls.service)
        cls.service.publish(cls.catalog)
        cls.proxy = held_proxy.HeldProxy()
        cls.page = None
        # The roaming folder is the test's own, so that the installed games are
        # in place before the launcher starts.
        cls.config = tempfile.mkdtemp(prefix="velmora-roads-config-")
        cls.data_dir = os.path.join(cls.config, DATA_FOLDER)
        install_by_hand(cls.data_dir, "zerlin", "1.0.0", "a" * 64)
        install_by_hand(cls.data_dir, "movask", "1.0.0", cls.catalog["games"]["movask"]["sha256"])
        try:
            cls.page = PageSession(ARGS.driver, ARGS.binary, extra_env=dict(
                webdriver.through_proxy(cls.proxy.url), XDG_CONFIG_HOME=cls.config))
            cls.home = cls.page.session.home
            os.makedirs(os.path.join(cls.home, "Downloads"), exist_ok=True)
            if not cls.proxy.wait_for_request():
                raise AssertionError("the start-up check asked for no connection")
            cls.page.wait_js("typeof startupBusy !== 'undefined' && startupBusy === false")
            cls.proxy.release(cls.service.port if cls.online else None)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.page:
            cls.page.close()
        cls.proxy.close()
        cls.service.close()
        shutil.rmtree(cls.config, ignore_errors=True)

    @staticmethod
    def make_catalog(service):
        runner = service.package("launcher", "1.16.0", {"Velmora Games.exe": RUNNER})
        return {"serial": 3, "launcher": runner, "games": {
            "zerlin": service.package("zerlin", "2.0.0", game_files("2.0.0", 2 * MIB)),
            "movask": service.package("movask", "1.0.0", game_files("1.0.0", 1 * MIB)),
            "kestrom": service.package("kestrom", "1.4.0", game_files("1.4.0", 12 * MIB),
                                       parts=4)}}

    def js(self, expr, *args, raw=False):
        return self.page.js(expr, *args, raw=raw)

    def card(self, gid):
        return self.js(
            "var c = document.querySelector('#cards .card[data-id=\"' + arguments[0] + '\"]');"
            "return [c.className, c.querySelector('.badge').textContent,"
            " c.querySelector('.status').textContent,"
            " Array.from(c.querySelectorAll('.card-actions button')).map(function (b) {"
            "   return b.textContent; })];", gid, raw=True)

    def offered(self, command, args=None):
        """Skips the test while the back end does not offer `command` yet."""
        outcome, value = self.page.session.execute_async(webdriver.INVOKE, command, args or {})
        if outcome == "err" and value == PENDING:
            self.skipTest("the back end does not offer %s yet" % command)

    def wait_status(self, text, timeout=25):
        self.page.wait_js("document.getElementById('update-status').textContent === %s"
                          % json.dumps(text), timeout=timeout)


class OnlineRoads(Roads):
    def test_1_the_check_at_start_offers_the_new_runner_and_the_updates(self):
        self.wait_status("Nova vers\u00e3o do launcher: 1.16.0")
        self.assertFalse(self.js("document.getElementById('update-launcher').hidden"))
        self.page.wait_js("catalog.length === 11 && catalog[0].update === true")
        self.assertEqual(self.card("zerlin"), [
            "card card-update", "\u26a1 Atualiza\u00e7\u00e3o", "v1.0.0",
            ["\u2191 Atualizar", "\u25b6 Jogar"]])
        self.assertEqual(self.card("movask"), [
            "card card-ready", "\u25cf Pronto p/ jogar", "v1.0.0", ["\u25b6 Jogar"]])
        size = -(-self.catalog["games"]["kestrom"]["size"] // MIB)
        self.assertEqual(self.card("kestrom"), [
            "card card-available", "\u2193 Baixar jogo", "%d MB" % size, ["\u2193 Baixar"]])
        self.assertEqual(self.card("brunvik")[2], "Dispon\u00edvel")
        self.assertEqual(self.js(
            "['count-all','count-installed','count-update','count-running'].map(function (id) {"
            "  return document.getElementById(id).textContent; })"), ["11", "2", "1", "0"])
        self.page.shot("roads-library", scroll_to="#cards")

    def test_2_a_launcher_update_starts_nothing_and_the_page_stays_usable(self):
        self.wait_status("Nova vers\u00e3o do launcher: 1.16.0")
        self.page.click("#update-launcher")
        self.assertEqual(self.page.wait_notice(), [
            "toast-info", "\u2139",
            "Nenhuma atualiza\u00e7\u00e3o do launcher foi iniciada. Continue usando a "
            "vers\u00e3o atual."])
        self.assertIsNone(self.js("downloading"))
        self.assertFalse(self.js("document.getElementById('update-launcher').disabled"))
        self.assertEqual(self.js("Array.from(document.querySelectorAll('#cards .btn-action'))"
                                 ".filter(function (b) { return b.disabled; }).length"), 0)

    def test_3_check_for_updates_online(self):
        self.offered("check_updates")
        self.page.click("#check-updates")
        self.assertEqual(self.page.wait_notice("Verifica\u00e7\u00e3o conclu\u00edda.")[0],
                         "toast-success")
        self.wait_status("Nova vers\u00e3o do launcher: 1.16.0")

    def test_4_install_a_game_and_watch_its_progress(self):
        self.offered("install_game", {"id": "nenhum"})
        self.service.behave({"*": {"chunk_size": 262144, "chunk_delay": 0.04}})
        button = "#cards .card[data-id=\"kestrom\"] .btn-action"
        # Every text the card's button shows, as the page draws it, and every
        # phase the page heard of.
        self.js("window.__seen = []; window.__phases = []; var selector = arguments[0];"
                "setInterval(function () {"
                "  var now = document.querySelector(selector);"
                "  if (now && window.__seen[window.__seen.length - 1] !== now.textContent)"
                "    window.__seen.push(now.textContent);"
                "}, 10);"
                "window.velmora.onProgress(function (p) {"
                "  var last = window.__phases[window.__phases.length - 1];"
                "  if (p.id === 'kestrom' && last !== p.phase) window.__phases.push(p.phase);"
                "});", button, raw=True)
        self.page.click(button)
        self.assertEqual(self.page.wait_notice("Jogo instalado: vers\u00e3o 1.4.0.",
                                               timeout=60)[0], "toast-success")
        self.service.behave({})
        seen = self.js("window.__seen")
        self.assertIn("0%", seen)
        self.assertTrue(any(t.endswith("%)") and " MB (" in t for t in seen), seen)
        # The unpacking of so small a package may end within one frame, so
        # "Instalando\u2026" need not be drawn; the page heard every phase.
        self.assertEqual(self.js("window.__phases"), ["download", "install", "ready"])
        self.page.wait_js("catalog[3].installed === true")
        self.assertEqual(self.card("kestrom"), [
            "card card-ready", "\u25cf Pronto p/ jogar", "v1.4.0", ["\u25b6 Jogar"]])
        self.assertTrue(self.js("document.getElementById('global-progress').hidden"))
        # The install brought the game runner along.
        self.assertTrue(os.path.exists(os.path.join(self.data_dir, "launcher.json")))

    def test_5_play_a_game_watch_it_run_and_end(self):
        self.offered("play", {"id": "nenhum"})
        self.page.click('#cards .card[data-id="movask"] .btn-action')
        self.assertEqual(self.page.wait_notice(timeout=30)[0], "toast-success")
        self.page.wait_js("catalog[1].running === true", timeout=20)
        self.assertEqual(self.card("movask"), [
            "card card-running", "\u25cf Em execu\u00e7\u00e3o", " Em execu\u00e7\u00e3o",
            ["\u25cf Aberto"]])
        self.assertEqual(self.js("document.getElementById('count-running').textContent"), "1")
        self.assertEqual(self.js("document.getElementById('profile-streamer-badge')"
                                 ".textContent"), " Jogando: Movask Prell")
        with open(os.path.join(self.home, "runner-starts.txt")) as f:
            self.assertEqual(f.read().splitlines()[-1].split("|")[0], "--velmora-game=movask")
        self.page.shot("roads-running", scroll_to="#cards")
        open(os.path.join(self.home, "end-game"), "w").close()
        self.page.wait_js("catalog[1].running === false", timeout=20)
        self.assertEqual(self.card("movask")[0], "card card-ready")
        self.assertEqual(self.js("document.getElementById('count-running').textContent"), "0")

    def test_6_update_a_game_the_catalog_offers_newer(self):
        self.offered("install_game", {"id": "nenhum"})
        self.page.click('#cards .card[data-id="zerlin"] .btn-action')
        self.assertEqual(self.page.wait_notice("Jogo instalado: vers\u00e3o 2.0.0.",
                                               timeout=60)[0], "toast-success")
        self.page.wait_js("catalog[0].version === '2.0.0'")
        self.assertEqual(self.card("zerlin"), [
            "card card-ready", "\u25cf Pronto p/ jogar", "v2.0.0", ["\u25b6 Jogar"]])

    def test_7_uninstall_from_the_storage_view(self):
        self.offered("game_storage", {"id": "cache"})
        self.offered("uninstall_game", {"id": "nenhum"})
        self.page.click('nav button[data-view="storage"]')
        self.page.wait_js("document.getElementById('storage-games-size').textContent !== "
                          "'Calculando\u2026'", timeout=20)
        self.page.shot("roads-storage")
        row = "#storage-list .storage-row:nth-child(2)"
        self.assertEqual(self.js("document.querySelector(arguments[0] + ' h4').textContent",
                                 row), "Movask Prell")
        self.page.click(row + " .danger-btn")
        self.assertEqual(self.page.wait_notice("Movask Prell desinstalado com sucesso.")[0],
                         "toast-success")
        self.page.wait_js("document.querySelector(%s).textContent === 'N\u00e3o instalado'"
                          % json.dumps(row + " small"), timeout=20)
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "movask.json")))
        self.page.click('nav button[data-view="library"]')

    def test_8_clean_the_download_cache(self):
        self.offered("clean_cache")
        downloads = os.path.join(self.data_dir, "downloads")
        os.makedirs(downloads, exist_ok=True)
        with open(os.path.join(downloads, "sobra.zip"), "wb") as f:
            f.write(b"\0" * (3 * MIB // 2))
        self.page.click('nav button[data-view="storage"]')
        self.page.click("#btn-clean-cache")
        self.assertEqual(self.page.wait_notice(
            "Cache limpo com sucesso! 1.5 MB liberados.", timeout=20)[0], "toast-success")
        self.page.wait_js("document.getElementById('storage-cache-size').textContent === "
                          "'0.0 MB'", timeout=20)
        self.assertEqual(os.listdir(downloads), [])
        self.page.click('nav button[data-view="library"]')

    def test_9_save_the_streamer_name_with_blanks_and_at_signs(self):
        self.offered("get_streamer")
        self.js("document.getElementById('streamer-input').value = ''", raw=True)
        self.page.type_into("#streamer-input", "  @@ana_live  ")
        self.page.click("#save-streamer")
        self.assertEqual(self.page.wait_notice("Perfil da Live configurado: @ana_live")[0],
                         "toast-success")
        self.assertEqual(self.js("document.getElementById('streamer-input').value"),
                         "ana_live")
        with open(os.path.join(self.data_dir, "streamer.json")) as f:
            self.assertEqual(json.load(f), {"username": "ana_live"})
        self.assertEqual(self.js("document.getElementById('profile-streamer-name')"
                                 ".textContent"), "@ana_live")

    def test_10_save_the_pdf_guide(self):
        self.offered("download_guide")
        self.page.click('nav button[data-view="restrictions"]')
        self.page.click("#download-guide")
        self.assertEqual(self.page.wait_notice(timeout=20),
                         ["toast-success", "\u2713", "Guia salvo na pasta escolhida."])
        saved = os.path.join(self.home, "Downloads", "GUIA-DE-LIVES-VELMORA-GAMES.pdf")
        with open(saved, "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")
        self.page.click('nav button[data-view="library"]')

    def test_11_open_the_manual(self):
        self.offered("help")
        os.remove(os.path.join(self.data_dir, "LEIA-ME.txt"))
        self.page.click('nav button[data-view="about"]')
        self.page.click(".manual")
        manual = os.path.join(self.data_dir, "LEIA-ME.txt")
        deadline = time.monotonic() + 20
        while not os.path.exists(manual) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(os.path.exists(manual))
        self.page.click('nav button[data-view="library"]')


class OfflineRoads(Roads):
    online = False

    def test_1_the_check_at_start_tells_the_service_is_out_of_reach(self):
        self.wait_status(OFFLINE)
        self.assertTrue(self.js("document.getElementById('update-launcher').hidden"))
        self.assertEqual(self.card("zerlin"), [
            "card card-ready", "\u25cf Pronto p/ jogar", "v1.0.0", ["\u25b6 Jogar"]])
        self.assertEqual(self.card("kestrom")[2], "Dispon\u00edvel")

    def test_2_check_for_updates_offline(self):
        self.wait_status(OFFLINE)
        self.offered("check_updates")
        self.page.click("#check-updates")
        self.assertEqual(self.page.wait_notice("Falha ao verificar atualiza\u00e7\u00f5es.",
                                               timeout=30)[0], "toast-error")
        self.wait_status("N\u00e3o foi poss\u00edvel verificar. Confira sua internet e tente "
                         "novamente.")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--release-key", required=True)
    parser.add_argument("--release-state", required=True)
    parser.add_argument("--release-tools", required=True)
    parser.add_argument("--shots", default=os.environ.get("VELMORA_PAGE_SHOTS"))
    ARGS, rest = parser.parse_known_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: run the tests under xvfb-run")
        return 77
    PageSession.shots = ARGS.shots
    loader = unittest.TestLoader()
    # The roads build on each other (install, then play, then remove): they
    # run in the order of their numbers.
    def order(name):
        step = name.split("_")[1]
        return (int(step), name) if step.isdigit() else (0, name)
    loader.sortTestMethodsUsing = lambda a, b: (order(a) > order(b)) - (order(a) < order(b))
    suite = unittest.TestSuite()
    for case in (OnlineRoads, OfflineRoads):
        suite.addTests(loader.loadTestsFromTestCase(case))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
