"""The bridge script's own edge cases in the real engine, on the host demo.

The host places its interface object in the top frame only, so a frame of
the page's own origin starts without one: there the tests load the real
bridge.js from the asset table and decide when an interface appears. The
frame's interface is the page's own code calling the top frame's real one,
so commands and events still go through the real host. The frame's timer
function is the engine's own, wrapped to count the bridge's ticks.

  bridge_test.py --driver WebKitWebDriver --binary HOST_DEMO
"""

import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webdriver  # noqa: E402

ARGS = None
STATE = {"phase": "idle", "message": "Launcher atualizado \u00b7 v1.15.0", "available": False}
READY = "API window.velmora inicializada com sucesso."

# Makes a frame without the host's interface, counts its timer ticks and
# console lines, runs BEFORE, loads bridge.js into the frame, then runs
# SCENARIO, which ends by calling finish(value). `w` is the frame's window.
# The interface that hostFor(w) makes records every call and subscription
# and passes them on to the top frame's real interface (or to `answer`).
# The two parts are pasted in as text: the page's policy forbids building
# functions from strings.
HARNESS = """
var done = arguments[arguments.length - 1];
var frame = document.createElement('iframe');
frame.style.display = 'none';
document.body.appendChild(frame);
var w = frame.contentWindow;
var log = {intervals: [], ticks: 0, onTick: {}, calls: [], listens: [], errors: [], infos: [],
           start: 0};
var engineSetInterval = w.setInterval.bind(w);
w.setInterval = function (fn, ms) {
  log.intervals.push(ms);
  return engineSetInterval(function () {
    log.ticks += 1;
    fn();
    if (log.onTick[log.ticks]) log.onTick[log.ticks]();
  }, ms);
};
w.console.error = function () { log.errors.push(Array.from(arguments).map(String).join(' ')); };
w.console.info = function () { log.infos.push(Array.from(arguments).map(String).join(' ')); };
function hostFor(frameWindow, answer) {
  var real = window.velmoraHost;
  return {
    command: {invoke: function (command, args) {
      log.calls.push({command: command, args: JSON.stringify(args), isObject: typeof args === 'object',
                      tick: log.ticks, at: Math.round(w.performance.now() - log.start)});
      return answer ? answer(command, args) : real.command.invoke(command, args);
    }},
    event: {listen: function (event, callback) {
      log.listens.push(event);
      return real.event.listen(event, callback);
    }}
  };
}
function finish(value) {
  setTimeout(function () {
    log.ticksAfter = log.ticks;
    frame.remove();
    done({value: value, log: log});
  }, 300);
}
function before() { /*BEFORE*/ }
function scenario() { /*SCENARIO*/ }
try { before(); } catch (e) { done({failed: String(e)}); }
var script = w.document.createElement('script');
script.onload = function () {
  try { scenario(); } catch (e) { done({failed: String(e)}); }
};
script.onerror = function () { done({failed: 'bridge.js did not load'}); };
script.src = 'velmora://app/bridge.js';
w.document.head.appendChild(script);
"""

# Runs a command of the top frame's window.velmora.
CALL = """
var done = arguments[arguments.length - 1];
window.velmora[arguments[0]].apply(null, arguments[1] || []).then(
    function (v) { done(['ok', v]); }, function (e) { done(['err', e]); });
"""


class Bridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = webdriver.Session(ARGS.driver, ARGS.binary)
        cls.session.wait_for_page()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def run_in_frame(self, scenario, before=""):
        script = HARNESS.replace("/*BEFORE*/", before).replace("/*SCENARIO*/", scenario)
        result = self.session.execute_async(script)
        self.assertNotIn("failed", result)
        return result["value"], result["log"]

    def test_a_call_waits_for_an_interface_that_appears_between_the_second_and_third_tick(self):
        value, log = self.run_in_frame("""
            log.onTick[2] = function () { w.velmoraHost = hostFor(w); };
            log.start = w.performance.now();
            w.velmora.launcherUpdateState().then(function (v) { finish(['ok', v]); },
                                                 function (e) { finish(['err', String(e)]); });
        """)
        self.assertEqual(value, ["ok", STATE])
        self.assertEqual(log["intervals"], [50])
        self.assertEqual([(c["command"], c["args"], c["tick"]) for c in log["calls"]],
                         [("launcher_update_state", "{}", 3)])
        self.assertGreaterEqual(log["calls"][0]["at"], 140)
        self.assertEqual(log["ticksAfter"], 3, "the wait's timer kept running")
        self.assertEqual(log["errors"], [])
        self.assertEqual(log["infos"], [READY])

    def test_without_an_interface_a_call_rejects_on_the_51st_tick_with_one_console_line(self):
        value, log = self.run_in_frame("""
            log.start = w.performance.now();
            w.velmora.catalog().then(function (v) { finish(['ok', v]); }, function (e) {
              finish(['err', e instanceof w.Error, e && e.message, log.ticks,
                      Math.round(w.performance.now() - log.start)]);
            });
        """)
        self.assertEqual(value[0:2], ["err", True])
        self.assertTrue(value[2])
        self.assertEqual(value[3], 51)
        self.assertGreaterEqual(value[4], 2500)
        self.assertEqual(log["ticksAfter"], 51, "the wait's timer kept running")
        self.assertEqual(len(log["errors"]), 1)
        self.assertIn("catalog", log["errors"][0])
        self.assertEqual(log["calls"], [])

    def test_a_call_rejected_by_an_interface_that_appears_late_passes_the_value_on(self):
        value, _ = self.run_in_frame("""
            log.onTick[1] = function () {
              w.velmoraHost = hostFor(w, function () { return Promise.reject('recusado'); });
            };
            w.velmora.play('zerlin').then(function (v) { finish(['ok', v]); },
                                          function (e) { finish(['err', e]); });
        """)
        self.assertEqual(value, ["err", "recusado"])

    def test_the_hosts_promise_comes_back_unchanged_and_odd_answers_still_settle(self):
        value, _ = self.run_in_frame("""
            var promise = Promise.resolve('do host');
            var answers = {catalog: function () { return promise; },
                           help: function () { throw 'falhou ao chamar'; },
                           get_streamer: function () { return 'valor simples'; }};
            w.velmoraHost = hostFor(w, function (command) { return answers[command](); });
            var same = w.velmora.catalog() === promise;
            var settled = function (p) {
              return p.then(function (v) { return ['ok', v]; }, function (e) { return ['err', e]; });
            };
            Promise.all([settled(w.velmora.help()), settled(w.velmora.getStreamer())])
              .then(function (outcomes) { finish([same].concat(outcomes)); });
        """)
        self.assertEqual(value, [True, ["err", "falhou ao chamar"], ["ok", "valor simples"]])

    def test_commands_without_arguments_send_the_empty_object(self):
        value, log = self.run_in_frame("""
            w.velmoraHost = hostFor(w, function () { return Promise.resolve(null); });
            var v = w.velmora;
            Promise.all([v.catalog(), v.play('zerlin'), v.downloadGuide(), v.help(), v.check(),
                         v.install('zerlin'), v.updateLauncher(), v.launcherUpdateState(),
                         v.getStreamer(), v.setStreamer(''), v.gameStorage('cache'), v.cleanCache(),
                         v.uninstall('zerlin')]).then(finish);
        """)
        self.assertEqual([(c["command"], c["args"], c["isObject"]) for c in log["calls"]], [
            ("catalog", "{}", True), ("play", '{"id":"zerlin"}', True), ("download_guide", "{}", True),
            ("help", "{}", True), ("check_updates", "{}", True), ("install_game", '{"id":"zerlin"}', True),
            ("update_launcher", "{}", True), ("launcher_update_state", "{}", True),
            ("get_streamer", "{}", True), ("set_streamer", '{"user":""}', True),
            ("game_storage", '{"id":"cache"}', True), ("clean_cache", "{}", True),
            ("uninstall_game", '{"id":"zerlin"}', True)])
        self.assertEqual(log["intervals"], [], "no call had to wait")

    def test_the_back_end_receives_exactly_what_the_bridge_sends(self):
        # The host demo answers the launcher's commands with what it was given.
        for member, args, command, received in [
                ("catalog", [], "catalog", {}), ("cleanCache", [], "clean_cache", {}),
                ("setStreamer", [""], "set_streamer", {"user": ""}),
                ("gameStorage", ["cache"], "game_storage", {"id": "cache"})]:
            self.assertEqual(self.session.execute_async(CALL, member, args),
                             ["ok", {"command": command, "arguments": received}], member)

    def test_two_callbacks_of_one_event_share_one_subscription_and_the_second_survives_the_first(self):
        value, log = self.run_in_frame("""
            var seen = [];
            w.velmoraHost = hostFor(w);
            w.velmora.onChange(function () { seen.push('first'); throw new Error('falhou'); });
            w.velmora.onChange(function (payload) { seen.push(['second', payload]); });
            var invoke = window.velmoraHost.command.invoke;
            invoke('emit', {event: 'catalog-changed', payload: null}).then(function () {
              return invoke('emit', {event: 'catalog-changed', payload: {n: 2}});
            }).then(function () { setTimeout(function () { finish(seen); }, 300); });
        """)
        self.assertEqual(value, ["first", ["second", None], "first", ["second", {"n": 2}]])
        self.assertEqual(log["listens"], ["catalog-changed"])
        self.assertEqual(len(log["errors"]), 2)
        for line in log["errors"]:
            self.assertTrue(line.startswith("Erro no listener do evento catalog-changed: "), line)
            self.assertIn("falhou", line)

    def test_a_callback_registered_before_the_interface_is_subscribed_by_a_later_registration(self):
        value, log = self.run_in_frame("""
            var seen = [];
            w.velmora.onChange(function (p) { seen.push(['early', p]); });
            var before = log.listens.length;
            w.velmoraHost = hostFor(w);
            w.velmora.onChange(function (p) { seen.push(['late', p]); });
            window.velmoraHost.command.invoke('emit', {event: 'catalog-changed', payload: 'x'})
              .then(function () { setTimeout(function () { finish([before, seen]); }, 300); });
        """)
        self.assertEqual(value, [0, [["early", "x"], ["late", "x"]]])
        self.assertEqual(log["listens"], ["catalog-changed"])

    def test_an_interface_present_at_load_gets_the_four_events_subscribed_once(self):
        # The frame's document is already parsed, so the bridge subscribes
        # every event as it runs; a later registration adds none.
        value, log = self.run_in_frame("""
            w.velmora.onProgress(function () {});
            w.velmora.onChange(function () {});
            finish(log.listens.slice());
        """, before="w.velmoraHost = hostFor(w);")
        self.assertEqual(value, ["catalog-changed", "download-progress", "updates-checked",
                                 "update-status"])
        self.assertEqual(log["infos"], [READY])

    def test_the_top_frame_bridge_guards_each_callback_of_a_real_event(self):
        script = """
        var done = arguments[arguments.length - 1];
        var seen = [], errors = [], original = console.error;
        console.error = function () { errors.push(Array.from(arguments).map(String).join(' ')); };
        window.velmora.onUpdateStatus(function () { seen.push('first'); throw new Error('quebrou'); });
        window.velmora.onUpdateStatus(function (p) { seen.push(p); });
        window.velmoraHost.command.invoke('emit', {event: 'update-status', payload: 'texto'}).then(function () {
          setTimeout(function () { console.error = original; done([seen, errors]); }, 300);
        });
        """
        seen, errors = self.session.execute_async(script)
        self.assertEqual(seen, ["first", "texto"])
        # The page logic's own callbacks of the event may log lines of theirs.
        ours = [line for line in errors if "quebrou" in line]
        self.assertEqual(len(ours), 1, errors)
        self.assertTrue(ours[0].startswith("Erro no listener do evento update-status: "), errors)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--binary", required=True)
    ARGS, rest = parser.parse_known_args()
    if not os.environ.get("DISPLAY"):
        print("no X display: run the tests under xvfb-run")
        return 77
    suite = unittest.TestLoader().loadTestsFromTestCase(Bridge)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
