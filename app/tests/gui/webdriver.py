"""A minimal WebDriver client (W3C protocol) over the standard library, and a
launcher session: starts WebKitWebDriver, which starts the program under test
with VELMORA_WEBDRIVER=1 so that the program lets the driver in (test tooling
only), inside a temporary HOME that the session removes afterwards."""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

# Runs a command through the host's own interface in the page; the result is
# ["ok", value] or ["err", error].
INVOKE = """
var done = arguments[arguments.length - 1];
window.velmoraHost.command.invoke(arguments[0], arguments[1]).then(
    function (v) { done(['ok', v]); }, function (e) { done(['err', e]); });
"""


def through_proxy(url):
    """Session environment that sends the launcher's own HTTPS through the
    proxy at `url`; 127.0.0.1 (the driver) stays direct."""
    return {"https_proxy": url, "HTTPS_PROXY": url, "no_proxy": "127.0.0.1",
            "NO_PROXY": "127.0.0.1"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, driver, binary, timeout=30.0, extra_env=None):
        self.home = tempfile.mkdtemp(prefix="velmora-gui-")
        env = dict(os.environ)
        env.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
            VELMORA_WEBDRIVER="1",
            # Under Xvfb the page is composited with Mesa's software GL, whose
            # compositor thread now and then crashes the web process (a segfault
            # in swrast_dri.so), and the driver's screenshots leave out what it
            # draws. Drawing without accelerated compositing avoids both.
            WEBKIT_DISABLE_COMPOSITING_MODE="1",
        )
        # The launcher checks its release service in the background; a proxy
        # on a closed port of 127.0.0.1 keeps that check off the network. The
        # driver's own connection to the program stays direct.
        for name in ("https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy",
                     "ALL_PROXY"):
            env[name] = "http://127.0.0.1:9"
        for name in ("no_proxy", "NO_PROXY"):
            env[name] = "127.0.0.1,localhost"
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env.pop("XDG_DOWNLOAD_DIR", None)
        env.update(extra_env or {})
        self.env = env
        self.port = free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        self.driver = subprocess.Popen(
            [driver, "--host=127.0.0.1", "--port=%d" % self.port],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            start_new_session=True)
        self.session_id = None
        deadline = time.monotonic() + timeout
        while True:
            try:
                self._request("GET", "/status", timeout=2)
                break
            except (OSError, WebDriverError):
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    self.close()
                    raise WebDriverError("WebKitWebDriver did not start")
                time.sleep(0.05)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
        try:
            value = self._request("POST", "/session", caps, timeout=timeout)
        except Exception:
            self.close()
            raise
        self.session_id = value["sessionId"]

    def _request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                answer = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as err:
            answer = json.loads(err.read() or b"{}")
            raise WebDriverError(json.dumps(answer.get("value", answer)))
        return answer.get("value")

    def command(self, method, path, body=None, timeout=30):
        return self._request(method, "/session/%s%s" % (self.session_id, path), body, timeout)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def element(self, css):
        """The WebDriver reference of the first element matching `css`."""
        found = self.command("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def click(self, css):
        self.command("POST", "/element/%s/click" % self.element(css), {})

    def screenshot(self, path):
        """Saves a PNG of the page as the window shows it. Drawn without
        compositing, the engine takes the picture at its next paint, and a
        page where nothing moves may not paint again: a speck animates
        meanwhile."""
        self.execute(
            "var speck = document.createElement('div');"
            "speck.id = '__screenshot_speck';"
            "speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;"
            "pointer-events:none';"
            "document.documentElement.appendChild(speck);"
            "speck.animate([{opacity: 0}, {opacity: 0.01}], {duration: 400, iterations: Infinity});")
        try:
            png = base64.b64decode(self.command("GET", "/screenshot"))
        finally:
            self.execute("var s = document.getElementById('__screenshot_speck'); if (s) s.remove();")
        with open(path, "wb") as f:
            f.write(png)

    def wait_for_page(self):
        """Waits until the page has loaded and its bridge has made window.velmora."""
        self.wait_for("return document.readyState === 'complete' && !!window.velmora;")

    def wait_for(self, script, timeout=20.0):
        """Polls `script` until it returns something truthy; returns that."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script)
            if value:
                return value
            if time.monotonic() > deadline:
                raise WebDriverError("timed out waiting for: " + script)
            time.sleep(0.05)

    def program_pid(self):
        """The process id of the program that the driver started."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == self.driver.pid and fields[0] != "Z":
                return int(entry)
        raise WebDriverError("the driver has no running child")

    def close(self):
        try:
            if self.session_id:
                self.command("DELETE", "", timeout=10)
        except Exception:
            pass
        self.session_id = None
        if self.driver.poll() is None:
            try:
                os.killpg(self.driver.pid, 15)
            except OSError:
                pass
            try:
                self.driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.driver.pid, 9)
                self.driver.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def x_window(name, pid, timeout=10.0):
    """The X window id of the visible window of process `pid` titled exactly
    `name` (other tests may show windows of the same title at the same time)."""
    deadline = time.monotonic() + timeout
    while True:
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                              "--name", "^%s$" % name], capture_output=True, text=True)
        ids = out.stdout.split()
        if ids:
            return ids[-1]
        if time.monotonic() > deadline:
            raise WebDriverError("no window named %s of process %d" % (name, pid))
        time.sleep(0.05)
