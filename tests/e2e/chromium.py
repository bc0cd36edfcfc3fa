"""Headless Chromium driven over its DevTools pipe, with the standard
library only: what the browser tests open pages and run scripts with."""
import json
import os
import queue
import shutil
import subprocess
import threading
import time
import unittest

from foldweb_run import Foldweb

BINARY = "/usr/bin/chromium"


class BrowserCase(unittest.TestCase):
    """One served folder and one headless Chromium for a whole class of
    tests: setUpClass makes cls.top and cls.site, then calls start()."""

    @classmethod
    def start(cls, extra_args=()):
        if not os.access(BINARY, os.X_OK):
            raise AssertionError("%s is missing: scripts/install-deps test installs it" % BINARY)
        cls.server = Foldweb(cls.site)
        try:
            cls.browser = Chromium(BINARY, os.path.join(cls.top, "chromium"), extra_args)
        except BaseException:
            cls.server.__exit__()
            shutil.rmtree(cls.top, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.__exit__()
        shutil.rmtree(cls.top, ignore_errors=True)


class Chromium:
    """A headless Chromium spoken to over --remote-debugging-pipe: commands
    as NUL-ended JSON on fd 3, answers and events from fd 4."""

    TIMEOUT = 15.0  # one command or one page load
    BUDGET = 240.0  # everything one browser does, so a broken page cannot stall the suite

    def __init__(self, binary, home, extra_args=()):
        os.makedirs(home)
        profile = os.path.join(home, "profile")
        os.makedirs(profile)
        to_chrome_r, self._to_chrome = os.pipe()
        self._from_chrome, from_chrome_w = os.pipe()
        args = [binary, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--remote-debugging-pipe",
                *extra_args, "about:blank"]
        env = dict(os.environ, HOME=home)
        self.log_path = os.path.join(home, "chromium.log")
        self._log = open(self.log_path, "wb")
        # The shell puts the two pipe ends on the descriptors Chromium reads
        # (bash: a plain sh may not take descriptor numbers past 9).
        self.proc = subprocess.Popen(
            ["/bin/bash", "-c", 'exec "$@" 3<&%d 4>&%d' % (to_chrome_r, from_chrome_w), "bash", *args],
            pass_fds=(to_chrome_r, from_chrome_w), stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=self._log, env=env)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self._end = time.monotonic() + self.BUDGET
        self._next_id = 0
        self._answers = {}
        self._events = queue.Queue()
        self._collectors = []
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        try:
            target = self.call("Target.createTarget", url="about:blank")["targetId"]
            self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            self.call("Page.enable", session=True)
        except BaseException:
            self.close()
            raise

    def _read(self):
        buf = b""
        while True:
            try:
                chunk = os.read(self._from_chrome, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self._cond:
                    self._answers[None] = "closed"
                    self._cond.notify_all()
                return
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                if "id" in msg:
                    with self._cond:
                        self._answers[msg["id"]] = msg
                        self._cond.notify_all()
                else:
                    for methods, found in list(self._collectors):
                        if msg.get("method") in methods:
                            found.append(msg)
                    self._events.put(msg)

    def _fail(self, what):
        with open(self.log_path, "rb") as f:
            tail = f.read()[-3000:].decode("utf-8", "replace")
        raise AssertionError("chromium: %s; its log ends:\n%s" % (what, tail))

    def call(self, method, session=False, **params):
        self._next_id += 1
        msg = {"id": self._next_id, "method": method, "params": params}
        if session:
            msg["sessionId"] = self.session
        os.write(self._to_chrome, json.dumps(msg).encode() + b"\0")
        deadline = self._deadline()
        with self._cond:
            while self._next_id not in self._answers:
                left = deadline - time.monotonic()
                if left <= 0 or None in self._answers:
                    self._fail("no answer to %s" % method)
                self._cond.wait(left)
            answer = self._answers.pop(self._next_id)
        if "error" in answer:
            self._fail("%s failed: %r" % (method, answer["error"]))
        return answer.get("result", {})

    def collect(self, *methods):
        """A list that gathers from now on, in arrival order, every event
        of the methods named (e.g. "Network.responseReceived"), beside the
        waits that read the events; stop_collecting() ends it."""
        found = []
        self._collectors.append((frozenset(methods), found))
        return found

    def stop_collecting(self, found):
        self._collectors = [c for c in self._collectors if c[1] is not found]

    def _drain_events(self):
        while True:
            try:
                self._events.get_nowait()
            except queue.Empty:
                return

    def _deadline(self):
        return min(time.monotonic() + self.TIMEOUT, self._end)

    def _wait_load(self):
        deadline = self._deadline()
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self._fail("the page did not load")
            try:
                ev = self._events.get(timeout=left)
            except queue.Empty:
                continue
            if ev.get("method") == "Page.loadEventFired" and ev.get("sessionId") == self.session:
                return

    def eval(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            self._fail("script failed: %r" % result["exceptionDetails"])
        return result["result"].get("value")

    def open(self, url):
        self._drain_events()
        self.call("Page.navigate", session=True, url=url)
        self._wait_load()

    def reload(self):
        """Reloads the page as the reload button does: the browser asks
        again for what it keeps, with the validators it was given."""
        self._drain_events()
        self.call("Page.reload", session=True)
        self._wait_load()

    def click_link(self, index):
        """Clicks the link as a user would and tells where the browser landed."""
        self._drain_events()
        self.eval("document.links[%d].click()" % index)
        self._wait_load()
        return self.eval("({url: location.href,"
                         " marker: (document.getElementById('m') || {}).textContent || null,"
                         " links: Array.from(document.links, a => a.textContent)})")

    def click_as_user(self, selector):
        """Clicks the element as a person does, with the mouse, so the
        browser counts it as the user's own act (Sec-Fetch-User: ?1), and
        waits for the page it opens."""
        box = self.eval("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(selector))
        self._drain_events()
        for kind in ["mousePressed", "mouseReleased"]:
            self.call("Input.dispatchMouseEvent", session=True, type=kind, x=box[0], y=box[1], button="left",
                      clickCount=1)
        self._wait_load()

    def close(self):
        try:
            self.call("Browser.close")
        except AssertionError:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_chrome)
        self._reader.join(5)
        os.close(self._from_chrome)
        self._log.close()
