"""Window tests under a virtual X server: the window as the user's desktop
sees it (title, size, minimum size, icon), and the embedded page talking to
the back end through the host. WebKitWebDriver starts the program; each
session runs in a temporary HOME of its own.

  window_test.py --driver WebKitWebDriver --binary PROGRAM [--host-commands]

--host-commands: the program is the host demo, which offers the test
commands echo, fail, drop, later and emit besides launcher_update_state.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webdriver  # noqa: E402
from webdriver import INVOKE  # noqa: E402

ARGS = None
EXPECTED_STATE = '{"phase":"idle","message":"Launcher atualizado \u00b7 v1.15.0","available":false}'
TITLE = "Velmora Games"


def x_tool(*argv):
    return subprocess.run(argv, capture_output=True, text=True, check=True).stdout


def window_geometry(wid):
    info = x_tool("xwininfo", "-id", wid)
    width = int(re.search(r"Width: (\d+)", info).group(1))
    height = int(re.search(r"Height: (\d+)", info).group(1))
    return width, height


def min_size(wid):
    hints = x_tool("xprop", "-id", wid, "WM_NORMAL_HINTS")
    m = re.search(r"program specified minimum size: (\d+) by (\d+)", hints)
    return (int(m.group(1)), int(m.group(2))) if m else None


class LauncherWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = webdriver.Session(ARGS.driver, ARGS.binary)
        cls.wid = webdriver.x_window(TITLE, cls.session.program_pid())
        # As it opened, before any test resizes it.
        cls.opened_size = window_geometry(cls.wid)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_window_title_size_and_minimum_size(self):
        self.assertEqual(x_tool("xdotool", "getwindowname", self.wid).strip(), TITLE)
        self.assertEqual(self.opened_size, (1280, 850))
        self.assertEqual(min_size(self.wid), (960, 680))
        hints = x_tool("xprop", "-id", self.wid, "WM_NORMAL_HINTS")
        self.assertNotIn("maximum size", hints)

    def test_window_has_the_largest_icon_image(self):
        icon = x_tool("xprop", "-id", self.wid, "-notype", "32c", "_NET_WM_ICON")
        self.assertTrue(icon.startswith("_NET_WM_ICON = 256, 256,"), icon[:80])

    def test_page_reads_the_launcher_update_state_through_the_bridge(self):
        # Stringified in the page: the driver's own transfer reorders keys.
        text = self.session.execute_async(
            "var done = arguments[0];"
            "window.velmora.launcherUpdateState().then(function (s) { done(JSON.stringify(s)); },"
            "  function (e) { done('rejected: ' + String(e)); });")
        self.assertEqual(text, EXPECTED_STATE)
        self.assertEqual(self.session.execute("return location.href;"), "velmora://app/index.html")

    def test_unknown_command_is_refused_by_name(self):
        result = self.session.execute_async(INVOKE, "Catalog", {})
        self.assertEqual(result, ["err", 'Comando "Catalog" n\u00e3o encontrado.'])

    def test_served_files_carry_their_type_and_no_policy_header(self):
        script = """
        var done = arguments[arguments.length - 1];
        Promise.all(['style.css', 'bridge.js', 'app.ico', '', 'covers/none.png'].map(function (p) {
          return fetch(p).then(function (r) {
            return [p, r.status, r.headers.get('content-type'),
                    r.headers.get('content-security-policy')];
          });
        })).then(done, function (e) { done(String(e)); });
        """
        self.assertEqual(self.session.execute_async(script), [
            ["style.css", 200, "text/css", None],
            ["bridge.js", 200, "text/javascript", None],
            ["app.ico", 200, "image/vnd.microsoft.icon", None],
            ["", 200, "text/html", None],
            ["covers/none.png", 200, "image/png", None],
        ])

    def test_window_cannot_shrink_below_its_minimum(self):
        subprocess.run(["xdotool", "windowsize", self.wid, "500", "400"], check=True)
        time.sleep(0.3)
        width, height = window_geometry(self.wid)
        self.assertGreaterEqual(width, 960)
        self.assertGreaterEqual(height, 680)
        subprocess.run(["xdotool", "windowsize", self.wid, "1280", "850"], check=True)

    def test_ctrl_wheel_and_zoom_keys_do_not_zoom(self):
        subprocess.run(["xdotool", "mousemove", "--window", self.wid, "400", "300"], check=True)
        subprocess.run(["xdotool", "keydown", "ctrl", "click", "--repeat", "3", "4",
                        "keyup", "ctrl"], check=True)
        subprocess.run(["xdotool", "key", "--window", self.wid, "ctrl+plus", "ctrl+equal"],
                       check=True)
        time.sleep(0.3)
        scale = self.session.execute(
            "return [window.devicePixelRatio, window.visualViewport.scale, window.innerWidth];")
        self.assertEqual(scale[:2], [1, 1])
        self.assertEqual(scale[2], 1280)

    def test_other_host_operations_are_refused(self):
        # Posted straight to the channel, without the key that only the host's
        # own script holds: the host does nothing and answers nothing.
        script = """
        var done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.velmora.postMessage(
            JSON.stringify({kind: 'window', op: 'setSize', width: 10, height: 10}))
          .then(function (r) { done(['answer', r === undefined ? 'none' : r]); },
                function (e) { done(['error', String(e)]); });
        """
        self.assertEqual(self.session.execute_async(script), ["answer", "none"])
        time.sleep(0.3)
        self.assertEqual(window_geometry(self.wid)[0] >= 960, True)

    def test_an_unknown_name_is_reported_before_the_arguments_shape(self):
        self.assertEqual(self.session.execute_async(INVOKE, "zzz", []),
                         ["err", 'Comando "zzz" n\u00e3o encontrado.'])

    def test_frames_the_page_makes_cannot_use_the_channel(self):
        """A sandboxed srcdoc frame, a data: frame and an about:blank frame
        each post invoke and listen messages straight to the host's channel;
        none gets an answer and none changes anything; the page itself still
        works."""
        setup = """
        var done = arguments[arguments.length - 1];
        window.__frameProbe = [];
        window.velmoraHost.event.listen('frame-probe', function (e) {
          window.__frameProbe.push(e.payload);
        }).then(function () {
          var sandboxed = document.createElement('iframe');
          sandboxed.id = 'probe-sandboxed';
          sandboxed.setAttribute('sandbox', 'allow-scripts');
          sandboxed.srcdoc = '<p>sandboxed</p>';
          var data = document.createElement('iframe');
          data.id = 'probe-data';
          data.src = 'data:text/html,<p>data</p>';
          var blank = document.createElement('iframe');
          blank.id = 'probe-blank';
          [sandboxed, data, blank].forEach(function (f) { document.body.appendChild(f); });
          setTimeout(function () { done(true); }, 500);
        }, function (e) { done(String(e)); });
        """
        self.assertTrue(self.session.execute_async(setup))
        # Run inside a frame: every message the page's own script could send,
        # with no key and with made-up ones, straight to the channel.
        post_all = """
        var done = arguments[arguments.length - 1];
        var handlers = window.webkit && window.webkit.messageHandlers;
        var channel = handlers && handlers.velmora;
        if (!channel) { done('no channel'); return; }
        var messages = [];
        [undefined, '', 'x', '0000000000000000000000000000000000000000000000000000000000000000']
          .forEach(function (key) {
            messages.push({key: key, kind: 'invoke', command: 'emit',
                           args: {event: 'frame-probe', payload: 'from a frame'}});
            messages.push({key: key, kind: 'invoke', command: 'help', args: {}});
            messages.push({key: key, kind: 'invoke', command: 'launcher_update_state', args: {}});
            messages.push({key: key, kind: 'listen', event: 'frame-probe'});
          });
        Promise.all(messages.map(function (m) {
          return channel.postMessage(JSON.stringify(m)).then(
            function (r) { return r === undefined ? 'no answer' : r; },
            function (e) { return 'rejected: ' + e; });
        })).then(function (answers) {
          done({own: typeof window.velmoraHost, answers: answers});
        });
        """
        for frame in ("probe-sandboxed", "probe-data", "probe-blank"):
            element = self.session.command(
                "POST", "/element", {"using": "css selector", "value": "#" + frame})
            self.session.command("POST", "/frame", {"id": element})
            try:
                result = self.session.execute_async(post_all)
            finally:
                self.session.command("POST", "/frame/parent", {})
            self.assertEqual(result["own"], "undefined", frame)
            self.assertEqual(result["answers"], ["no answer"] * 16, frame)

        time.sleep(0.5)
        # Nothing happened: no event reached the page, no manual was written.
        self.assertEqual(self.session.execute("return window.__frameProbe;"), [])
        manual = os.path.join(self.session.home, ".config", "Velmora Games Launcher",
                              "LEIA-ME.txt")
        self.assertFalse(os.path.exists(manual))
        # The about:blank frame shares the page's origin, yet has no interface
        # object of its own; calling the page's own is the page's own code.
        self.assertEqual(self.session.execute(
            "return typeof document.getElementById('probe-blank').contentWindow.velmoraHost;"),
            "undefined")
        self.assertEqual(self.session.execute_async(
            "var done = arguments[arguments.length - 1];"
            "var frame = document.getElementById('probe-blank').contentWindow;"
            "frame.parent.velmoraHost.command.invoke('launcher_update_state', {})"
            "  .then(function (v) { done(['ok', v]); }, function (e) { done(['err', e]); });"),
            ["ok", json.loads(EXPECTED_STATE)])
        # And the page itself still works.
        self.assertEqual(self.session.execute_async(INVOKE, "launcher_update_state", {}),
                         ["ok", json.loads(EXPECTED_STATE)])

    def test_navigation_away_from_the_page_opens_nothing(self):
        self.session.execute(
            "var a = document.createElement('a'); a.href = 'https://example.invalid/';"
            "document.body.appendChild(a); a.click();"
            "window.open('https://example.invalid/');"
            "location.href = 'file:///etc/hostname';")
        time.sleep(0.5)
        self.assertEqual(self.session.execute("return location.href;"), "velmora://app/index.html")
        handles = self.session.command("GET", "/window/handles")
        self.assertEqual(len(handles), 1)


class HostCommands(unittest.TestCase):
    """Host behaviour that the launcher's own commands cannot show."""

    @classmethod
    def setUpClass(cls):
        cls.session = webdriver.Session(ARGS.driver, ARGS.binary)
        cls.session.wait_for("return !!(window.velmoraHost && document.readyState === 'complete');")

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def invoke(self, command, args=None):
        return self.session.execute_async(INVOKE, command, args)

    def test_results_and_failures_arrive_as_the_exact_json_value(self):
        for value in ["texto simples", {"b": 1, "a": [1, 2.5, None]}, 0, None, True]:
            self.assertEqual(self.invoke("echo", {"value": value}), ["ok", value])
            self.assertEqual(self.invoke("fail", {"value": value}), ["err", value])

    def test_answers_from_another_thread(self):
        self.assertEqual(self.invoke("later", {"value": "depois"}), ["ok", "depois"])

    def test_an_unanswered_invocation_still_rejects(self):
        self.assertEqual(self.invoke("drop"), ["err", "O comando terminou sem resposta."])

    def test_missing_arguments_become_the_empty_object(self):
        result = self.session.execute_async(
            "var done = arguments[0];"
            "window.velmoraHost.command.invoke('echo').then(function (v) { done(['ok', v]); },"
            "  function (e) { done(['err', e]); });")
        self.assertEqual(result, ["ok", None])
        self.assertEqual(self.invoke("echo", []), ["err",
                         'Os argumentos do comando "echo" precisam ser um objeto.'])

    def test_events_reach_listeners_until_they_unlisten(self):
        script = """
        var done = arguments[arguments.length - 1];
        var seen = [];
        var api = window.velmoraHost;
        api.event.listen('update-status', function (e) { seen.push(e.event + '|' + JSON.stringify(e.payload)); })
          .then(function (unlisten) {
            return api.command.invoke('emit', {event: 'update-status', payload: 'Sem conex\u00e3o'})
              .then(function () { return api.command.invoke('emit', {event: 'other', payload: 1}); })
              .then(function () { return new Promise(function (r) { setTimeout(r, 200); }); })
              .then(function () { unlisten(); })
              .then(function () { return api.command.invoke('emit', {event: 'update-status', payload: {n: 2}}); })
              .then(function () { return new Promise(function (r) { setTimeout(r, 200); }); });
          })
          .then(function () { done(seen); }, function (e) { done(['failed', String(e)]); });
        """
        self.assertEqual(self.session.execute_async(script),
                         ['update-status|"Sem conex\u00e3o"'])

    def test_two_listeners_of_one_event_both_run(self):
        script = """
        var done = arguments[arguments.length - 1];
        var seen = [];
        var api = window.velmoraHost;
        Promise.all([
          api.event.listen('catalog-changed', function (e) { seen.push(['a', e.payload]); }),
          api.event.listen('catalog-changed', function (e) { throw new Error('x'); }),
          api.event.listen('catalog-changed', function (e) { seen.push(['b', e.payload]); })
        ]).then(function () { return api.command.invoke('emit', {event: 'catalog-changed'}); })
          .then(function () { return new Promise(function (r) { setTimeout(r, 200); }); })
          .then(function () { done(seen); });
        """
        self.assertEqual(self.session.execute_async(script), [["a", None], ["b", None]])

    def test_the_pages_own_emit_sends_its_event(self):
        # The same command from the page's own interface does send the event,
        # so the frames' silence above is the host's refusal, not a dead end.
        script = """
        var done = arguments[arguments.length - 1];
        var seen = [];
        var api = window.velmoraHost;
        api.event.listen('frame-probe-own', function (e) { seen.push(e.payload); })
          .then(function () {
            return api.command.invoke('emit', {event: 'frame-probe-own', payload: 'page'});
          })
          .then(function () { return new Promise(function (r) { setTimeout(r, 200); }); })
          .then(function () { done(seen); }, function (e) { done(['failed', String(e)]); });
        """
        self.assertEqual(self.session.execute_async(script), ["page"])

    def test_the_interface_cannot_be_replaced_by_the_page(self):
        result = self.session.execute(
            "try { window.velmoraHost = null; } catch (e) {}"
            "try { window.velmoraHost.command.invoke = null; } catch (e) {}"
            "return typeof window.velmoraHost.command.invoke;")
        self.assertEqual(result, "function")


class Reloading(unittest.TestCase):
    def test_each_load_of_the_page_has_a_working_interface(self):
        # Every load gets a key of its own; the reloaded page's script holds
        # the new one, so its calls go through as before.
        with webdriver.Session(ARGS.driver, ARGS.binary) as session:
            ready = ("return !window.__old && !!window.velmoraHost &&"
                     " document.readyState === 'complete';")
            for _ in range(3):
                self.wait_across_the_reload(session, ready)
                self.assertEqual(session.execute_async(INVOKE, "launcher_update_state", {}),
                                 ["ok", json.loads(EXPECTED_STATE)])
                session.execute("window.__old = true; setTimeout(function () {"
                                " location.reload(); }, 0);")

    @staticmethod
    def wait_across_the_reload(session, script, timeout=20.0):
        # While the old document unloads the driver may refuse a script
        # ("no such frame"); that is the reload, not a failure.
        deadline = time.monotonic() + timeout
        while True:
            try:
                if session.execute(script):
                    return
            except webdriver.WebDriverError:
                pass
            if time.monotonic() > deadline:
                raise webdriver.WebDriverError("the page did not load again")
            time.sleep(0.05)


def process_running(pid):
    """True while the process exists and has not ended (a zombie has ended:
    its parent, the driver, just has not collected it yet)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Closing(unittest.TestCase):
    def test_closing_the_window_ends_the_process(self):
        with webdriver.Session(ARGS.driver, ARGS.binary) as session:
            pid = session.program_pid()
            webdriver.x_window(TITLE, pid)
            self.assertTrue(process_running(pid))
            session.command("DELETE", "/window")
            deadline = time.monotonic() + 10
            while process_running(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertFalse(process_running(pid))


class NoDisplay(unittest.TestCase):
    def test_without_a_display_the_program_stops_with_the_hosts_reason(self):
        with tempfile.TemporaryDirectory(prefix="velmora-gui-") as home:
            env = dict(os.environ, DISPLAY=":987654", GDK_BACKEND="x11", HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"))
            env.pop("WAYLAND_DISPLAY", None)
            run = subprocess.run([ARGS.binary], env=env, capture_output=True, text=True,
                                 timeout=20)
        self.assertNotEqual(run.returncode, 0)
        reason = "n\u00e3o foi poss\u00edvel abrir a tela (DISPLAY=:987654)"
        if ARGS.host_commands:
            self.assertIn(reason, run.stderr)
        else:
            # The launcher puts its own start-up failure text before the host's reason.
            self.assertIn("Erro ao iniciar o Velmora Games Launcher: " + reason + "\n",
                          run.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--host-commands", action="store_true")
    ARGS, rest = parser.parse_known_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: run the tests under xvfb-run")
        return 77
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    suite.addTests(loader.loadTestsFromTestCase(LauncherWindow))
    if ARGS.host_commands:
        suite.addTests(loader.loadTestsFromTestCase(HostCommands))
    suite.addTests(loader.loadTestsFromTestCase(Reloading))
    suite.addTests(loader.loadTestsFromTestCase(Closing))
    suite.addTests(loader.loadTestsFromTestCase(NoDisplay))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
