"""What the page tests share: the built-in games, game list entries, and a
session on the page host whose answers and events the test scripts."""

import base64
import json
import os
import subprocess
import time

import webdriver

TITLE = "Velmora Games"
MIB = 1048576
GAMES = [("zerlin", "Zerlin Ostrune"), ("movask", "Movask Prell"), ("talvero", "Talvero Gundar"),
         ("kestrom", "Kestrom Vailen"), ("brunvik", "Brunvik Odarel"), ("jolpen", "Jolpen Trask"),
         ("sarnith", "Sarnith Melor"), ("dreval", "Dreval Pontrin"),
         ("quintor", "Quintor Laskev"), ("wimbel", "Wimbel Rusk"),
         ("fostrel", "Fostrel Nimadu")]
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


# Records every notice the page shows and every hiding, with the page's own
# clock: a slow frame between a notice and the test's next look must not make
# the test miss it.
WATCH_NOTICES = """
if (!window.__notices) {
  window.__notices = [];
  var n = document.getElementById('notice');
  // One notice rewrites the area in several steps that arrive together.
  new MutationObserver(function (changes) {
    var rewritten = changes.some(function (c) { return c.type === 'childList'; });
    if (rewritten && n.children.length === 2)
      window.__notices.push(['show', performance.now(), n.className,
                             n.firstChild.textContent, n.lastChild.textContent]);
    if (n.hidden && changes.some(function (c) { return c.attributeName === 'hidden'; }))
      window.__notices.push(['hide', performance.now()]);
  }).observe(n, {childList: true, attributes: true, attributeFilter: ['hidden']});
}
"""


def game(gid, **changes):
    """One entry of the game list as the catalog command answers it."""
    entry = {"id": gid, "name": dict(GAMES).get(gid, gid), "installed": False, "version": None,
             "latestVersion": None, "running": False, "update": False, "size": None,
             "storage": 0}
    entry.update(changes)
    return entry


def library(**changes):
    """The eleven games in table order, each changed by its keyword's dict."""
    return [game(gid, **changes.get(gid, {})) for gid, _ in GAMES]


class PageSession:
    shots = None  # a folder for screenshots, or None

    def __init__(self, driver, binary, **session_args):
        self.session = webdriver.Session(driver, binary, **session_args)
        self.wid = webdriver.x_window(TITLE, self.session.program_pid())
        self.session.wait_for_page()
        self.watch_notices()

    def watch_notices(self):
        self.session.execute(WATCH_NOTICES)
        self._notices_seen = 0

    def close(self):
        self.session.close()

    # -- the page host's test commands -------------------------------------

    def invoke(self, command, args=None):
        outcome, value = self.session.execute_async(webdriver.INVOKE, command, args or {})
        if outcome != "ok":
            raise AssertionError("%s failed: %r" % (command, value))
        return value

    def answer(self, command, outcome, value=None):
        self.invoke("test_answer", {"command": command, "outcome": outcome, "value": value})

    def release(self, command, outcome, value=None):
        if not self.invoke("test_release", {"command": command, "outcome": outcome,
                                            "value": value}):
            raise AssertionError("no call of %s was held" % command)

    def calls(self):
        return self.invoke("test_calls")

    def clear_calls(self):
        self.invoke("test_clear_calls")

    def emit(self, event, payload):
        if not self.invoke("test_emit", {"event": event, "payload": payload}):
            raise AssertionError("the host did not send " + event)
        self.settle()

    # -- loading the page --------------------------------------------------

    def load(self, games, state=None, streamer=""):
        """Reloads the page with this game list. state: None (the launcher's
        first state), "hold" (left unanswered) or (outcome, value); likewise
        streamer: a name, or (outcome, value)."""
        self.invoke("test_reset")
        self.answer("catalog", "resolve", games)
        if isinstance(streamer, tuple):
            self.answer("get_streamer", *streamer)
        else:
            self.answer("get_streamer", "resolve", streamer)
        if state == "hold":
            self.answer("launcher_update_state", "hold")
        elif isinstance(state, tuple):
            self.answer("launcher_update_state", *state)
        self.session.execute("window.__previousPage = true; location.reload();")
        self.session.wait_for("return !window.__previousPage && document.readyState === 'complete'"
                              " && typeof startupBusy !== 'undefined';")
        self.wait_for_call("get_streamer")
        self.wait_js("catalog.length === %d" % len(games))
        if state != "hold":
            self.wait_js("startupBusy === false")
        self.watch_notices()
        self.settle()

    def settle(self):
        """Waits for two frames: answers and events already sent have been
        handled and drawn."""
        self.session.execute_async(
            "var done = arguments[0];"
            "requestAnimationFrame(function () { requestAnimationFrame(function () { done(); });"
            "});")

    # -- reading and driving the page --------------------------------------

    def js(self, expr, *args, raw=False):
        return self.session.execute(expr if raw else "return (" + expr + ");", *args)

    def wait_js(self, expr, timeout=10.0):
        return self.session.wait_for("return (" + expr + ");", timeout=timeout)

    def wait_for_call(self, command, timeout=10.0):
        deadline = time.monotonic() + timeout
        while command not in [c[0] for c in self.calls()]:
            if time.monotonic() > deadline:
                raise AssertionError("the page did not call " + command)
            time.sleep(0.05)
        self.settle()

    def wait_idle(self):
        self.wait_js("downloading === null")
        self.settle()

    def notices(self):
        """What the notice area did since the page loaded: ["show", time, class,
        icon, text] and ["hide", time] entries, times in the page's milliseconds."""
        return self.js("window.__notices")

    def wait_notice(self, text=None, timeout=10.0):
        """The next notice shown since the last one this returned (with this
        text, when given), as [its class, its icon, its text]."""
        deadline = time.monotonic() + timeout
        while True:
            shown = [e for e in self.notices() if e[0] == "show"]
            for index in range(self._notices_seen, len(shown)):
                if text is None or shown[index][4] == text:
                    self._notices_seen = index + 1
                    return shown[index][2:]
            if time.monotonic() > deadline:
                raise AssertionError("no notice %r; shown: %r" % (text, shown))
            time.sleep(0.05)

    def element(self, css):
        found = self.session.command("POST", "/element", {"using": "css selector", "value": css})
        return found[ELEMENT]

    def click(self, css):
        """A click as the page's own script would make it; the pointer stays put."""
        self.session.execute("var e = document.querySelector(arguments[0]);"
                             "if (!e) throw new Error('no element ' + arguments[0]); e.click();",
                             css)
        self.settle()

    def type_into(self, css, text):
        """Real key presses into the element (it gets the focus first)."""
        self.session.command("POST", "/element/%s/value" % self.element(css), {"text": text})
        self.settle()

    keys_into = type_into

    def keys(self, text):
        """Real key presses into the focused element."""
        active = self.session.command("GET", "/element/active")[ELEMENT]
        self.session.command("POST", "/element/%s/value" % active, {"text": text})
        self.settle()

    def pointer_over(self, css):
        """Moves the real pointer to the middle of the element."""
        x, y = self.js("var r = document.querySelector(arguments[0]).getBoundingClientRect();"
                       "return [Math.round(r.left + r.width / 2), Math.round(r.top + 20)];", css,
                       raw=True)
        subprocess.run(["xdotool", "mousemove", "--window", self.wid, str(x), str(y)], check=True)
        self.settle()

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", self.wid, str(width), str(height)], check=True)
        self.wait_js("innerWidth === %d && innerHeight === %d" % (width, height))
        self.settle()

    def restore_window(self):
        if self.js("[innerWidth, innerHeight]") != [1280, 850]:
            self.resize(1280, 850)

    def shot(self, name, scroll_to=None):
        if not self.shots:
            return
        os.makedirs(self.shots, exist_ok=True)
        if scroll_to:
            self.js("document.querySelector(arguments[0]).scrollIntoView()", scroll_to)
        # Every picture decoded, then the entrance animations end.
        self.session.execute_async(
            "var done = arguments[0];"
            "Promise.all(Array.from(document.images).map(function (i) {"
            "  return i.decode().catch(function () {}); })).then(function () {"
            "  requestAnimationFrame(function () { requestAnimationFrame(done); }); });")
        time.sleep(0.8)
        png = base64.b64decode(self.session.command("GET", "/screenshot"))
        with open(os.path.join(self.shots, name + ".png"), "wb") as out:
            out.write(png)
