"""The desktop end to end: the browser launch at start-up and its trace
record when it is refused, an opener that stays, and the open-file dialog
of a run without argument, with fake dialog programs and with the real
zenity under Xvfb, answered by xdotool."""
import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import time
import unittest

import foldweb_run
from foldweb_run import Foldweb, find_programs, make_tree, scratch_site

NO_APPLICATION = "There is no application associated with the given file name extension."
SLOW_OPENER = """#!{python}
import os, sys, time, urllib.request
asked = time.monotonic()
with urllib.request.urlopen(sys.argv[1], timeout=30) as answer:
    answer.read()
    status = answer.status
waited = time.monotonic() - asked
with open({record!r}, "w") as f:
    f.write("%d %d %r\\n" % (os.getpid(), status, waited))
time.sleep(5)
sys.exit({status})
"""
HINT = ("foldweb: no file dialog could be shown (it needs zenity or kdialog and a display);"
        " name the folder to serve: foldweb FOLDER")


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


def prepend_path(folder):
    """A wrapper that puts `folder` first on the PATH foldweb runs with,
    before the fake opener's folder of the run."""
    return ("/bin/sh", "-c", 'PATH="$0:$PATH" exec "$@"', folder)


def proc_state(pid):
    """The state letter of a process; None once it is gone (reaped)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def trace_records(tmpdir):
    """The trace records of the run's temporary folder, without the files'
    headers, each as its tab-separated fields."""
    records = []
    for path in sorted(glob.glob(os.path.join(tmpdir, "Vantre.tmp", "_trace_", "WC", "*.txt"))):
        with open(path, "rb") as f:
            data = f.read()
        assert data[:2] == b"\xff\xfe", path
        lines = data[2:].decode("utf-16-le").split("\r\n")
        assert lines[-1] == "", lines
        records += [line.split("\t") for line in lines[1:-1]]
    return records


class Scratch(unittest.TestCase):
    def setUp(self):
        self.top, self.site = scratch_site("foldweb-desktop-")
        self.addCleanup(shutil.rmtree, self.top, True)
        make_tree(self.site, {"index.html": "home", "sub": {"a.html": "<p>a</p>"}})
        self.bin = os.path.join(self.top, "bin")
        os.makedirs(self.bin)


class LaunchTest(Scratch):
    def test_the_address_is_handed_to_the_opener(self):
        with Foldweb(self.site) as s:
            self.assertEqual(s.wait_opened(), ["http://127.0.0.1:%d/" % s.port])
            self.assertEqual(trace_records(s.tmpdir), [])

    def test_a_refused_launch_is_traced_and_serving_goes_on(self):
        rows = [
            ("opener exits 3", dict(opener_status=3), NO_APPLICATION),
            ("opener exits 2", dict(opener_status=2), "The specified file was not found."),
            ("no opener", dict(opener_status=None, env={"PATH": "/nonexistent"}), NO_APPLICATION),
        ]
        for name, options, reason in rows:
            with self.subTest(name), Foldweb(self.site, **options) as s:
                self.assertEqual(s.get("/index.html")[2], b"home")
                # Said where the user looks, with what to do instead.
                line = s.wait_launch_refused()
                self.assertEqual(line, "foldweb: could not open the browser: %s Open http://127.0.0.1:%d/ in "
                                       "your browser." % (reason, s.port))
                records = trace_records(s.tmpdir)
                self.assertEqual(len(records), 1, records)
                self.assertEqual(records[0][1], os.path.basename(foldweb_run.BINARY))
                self.assertEqual(records[0][2], reason)
                self.assertEqual(records[0][3:], ['Operation=""', 'File="http://127.0.0.1:%d/"' % s.port,
                                                   'Paramaters=""'])

    def test_a_launch_without_a_reason_of_its_own_still_says_what_to_do(self):
        with Foldweb(self.site, opener_status=1) as s:
            line = s.err.wait_for(lambda l: "browser" in l)
            self.assertEqual(line, "foldweb: could not open the browser: The launch failed with error 1. Open "
                                   "http://127.0.0.1:%d/ in your browser." % s.port)
            self.assertEqual(s.get("/index.html")[2], b"home")

    def test_an_opener_that_stays_holds_up_nothing_and_is_reaped(self):
        pid_file = os.path.join(self.top, "opener.pid")
        write_script(os.path.join(self.bin, "xdg-open"), 'echo $$ >> "%s"\nexec sleep 600' % pid_file)
        self.addCleanup(self.kill_openers, pid_file)
        with Foldweb(self.site, opener_status=None, wrapper=prepend_path(self.bin)) as s:
            # Answering while the opener still runs.
            self.assertEqual(s.get("/index.html")[2], b"home")
            wait_until(lambda: os.path.exists(pid_file), 10, "the opener")
            [opener] = self.openers(pid_file)
            wait_until(lambda: proc_state(opener) == "S", 10, "the opener to sleep")
            self.assertEqual(trace_records(s.tmpdir), [])
            os.kill(opener, signal.SIGKILL)
            # Once it ends, the server reaps it: no zombie is left.
            wait_until(lambda: proc_state(opener) is None, 10, "the opener to be reaped")
            self.assertEqual(s.get("/index.html")[2], b"home")

    def slow_opener(self, status):
        """A fake xdg-open first on PATH that stands for one starting a cold
        browser: it fetches the address it is handed, writes its id, the
        answer's status and how long the answer took, then stays 5 s and
        exits with `status`. Returns the file it writes to."""
        record = os.path.join(self.top, "slow-opener-%d.txt" % len(os.listdir(self.top)))
        with open(os.path.join(self.bin, "xdg-open"), "w") as f:
            f.write(SLOW_OPENER.format(python=sys.executable, record=record, status=status))
        os.chmod(os.path.join(self.bin, "xdg-open"), 0o755)
        self.addCleanup(self.kill_openers, record)
        return record

    @staticmethod
    def read_slow_opener(record, timeout=20):
        wait_until(lambda: os.path.exists(record) and os.path.getsize(record) > 0, timeout, "the opener's fetch")
        time.sleep(0.05)  # one write; let it land whole
        with open(record) as f:
            pid, status, waited = f.read().split()
        return int(pid), int(status), float(waited)

    def test_the_first_request_is_answered_while_the_opener_still_runs(self):
        # The answer must not wait for the opener; the bound is for
        # correctness on a loaded machine, far below the opener's 5 s.
        for name, status in [("launched", 0), ("refused after 5 s", 3)]:
            with self.subTest(name):
                record = self.slow_opener(status)
                with Foldweb(self.site, opener_status=None, wrapper=prepend_path(self.bin)) as s:
                    opener, answer, waited = self.read_slow_opener(record)
                    self.assertEqual(answer, 200)
                    self.assertLess(waited, 1.0)
                    self.assertNotIn(proc_state(opener), (None, "Z"), "the opener stays")
                    self.assertEqual(s.get("/index.html")[2], b"home")
                    if status == 0:
                        self.assertEqual(trace_records(s.tmpdir), [])
                        continue
                    # The refusal still comes, once the opener has ended.
                    line = s.wait_launch_refused(timeout=30)
                    self.assertEqual(line, "foldweb: could not open the browser: %s Open http://127.0.0.1:%d/ "
                                           "in your browser." % (NO_APPLICATION, s.port))
                    records = trace_records(s.tmpdir)
                    self.assertEqual([r[2:] for r in records],
                                     [[NO_APPLICATION, 'Operation=""', 'File="http://127.0.0.1:%d/"' % s.port,
                                       'Paramaters=""']])

    def test_stopping_while_the_launch_still_waits_ends_cleanly(self):
        """Ctrl+C or SIGTERM while the launch still waits on a slow opener:
        no hang, no crash (0 is the status of the normal exit, taken after
        the exit handlers), and the console lines written before the stop
        come out."""
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                record = self.slow_opener(3)
                with Foldweb(self.site, opener_status=None, wrapper=prepend_path(self.bin)) as s:
                    self.read_slow_opener(record)
                    self.assertEqual(s.get("/sub/a.html")[2], b"<p>a</p>")
                    started = time.monotonic()
                    self.assertEqual(s.stop(sig), 0)
                    self.assertLess(time.monotonic() - started, 5)
                    self.assertIn("/sub/a.html", s.out.lines)

    @staticmethod
    def openers(pid_file):
        try:
            with open(pid_file) as f:
                return [int(line.split()[0]) for line in f.read().splitlines() if line.strip()]
        except FileNotFoundError:
            return []

    def kill_openers(self, pid_file):
        for pid in self.openers(pid_file):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class FakeDialogTest(Scratch):
    """A run without argument, asking a fake zenity that records its
    arguments and answers as told."""

    def run_asking(self, zenity_body, env=None, fake=True, wait_listening=False):
        self.asked = os.path.join(self.top, "asked")
        write_script(os.path.join(self.bin, "zenity"),
                     'printf "%%s\\n" "$@" > "%s"\n%s' % (self.asked, zenity_body))
        return Foldweb(wrapper=prepend_path(self.bin) if fake else (),
                       env={"DISPLAY": ":97"} if env is None else env, wait_listening=wait_listening)

    def arguments(self):
        with open(self.asked) as f:
            return f.read().splitlines()

    def test_a_choice_serves_the_folder_of_the_chosen_file(self):
        chosen = os.path.join(self.site, "sub", "a.html")
        with self.run_asking('echo "%s"' % chosen, wait_listening=True) as s:
            self.assertEqual(self.arguments(),
                             ["--file-selection", "--title=Open", "--file-filter=All Files (*.*) | *"])
            self.assertEqual(s.err.wait_count(1)[0], os.path.join(self.site, "sub"))
            status, _, body = s.get("/")
            self.assertEqual(status, 200)
            self.assertIn(b"a.html", body)
            self.assertEqual(s.get("/a.html")[2], b"<p>a</p>")
            self.assertEqual(s.wait_opened(), ["http://127.0.0.1:%d/" % s.port])

    def test_a_cancel_ends_quietly(self):
        with self.run_asking("exit 1") as s:
            self.assertEqual(s.proc.wait(10), 0)
            s.out.join()
            s.err.join()
            self.assertEqual(s.out.lines, [])
            self.assertEqual(s.err.lines, [])
            self.assertEqual(s.opened(), [])

    def test_a_dialog_that_cannot_be_shown_is_reported_with_a_hint(self):
        rows = [
            ("no display", {}, True),
            ("no dialog program", {"DISPLAY": ":97", "PATH": "/nonexistent"}, False),
            ("display unreachable", {"DISPLAY": ":97", "ZENITY_FAILS": "1"}, True),
        ]
        for name, env, fake in rows:
            with self.subTest(name):
                body = ('[ -z "$ZENITY_FAILS" ] || { echo "Gtk-WARNING **: cannot open display: :97" >&2;'
                        ' exit 1; }\necho "%s"' % os.path.join(self.site, "index.html"))
                with self.run_asking(body, env=env, fake=fake) as s:
                    self.assertEqual(s.proc.wait(10), 0)
                    s.out.join()
                    s.err.join()
                    self.assertEqual(s.out.lines, [])
                    self.assertEqual(s.err.lines, ["ffff", HINT])
                    self.assertEqual(s.opened(), [])


class RealDialogTest(Scratch):
    """The real zenity on a virtual display: the user types a file's path
    into the open-file dialog, and that file's folder is served."""

    def setUp(self):
        super().setUp()
        missing = find_programs("Xvfb", "zenity", "xdotool")
        if missing:
            self.skipTest("not installed: %s" % missing)
        self.display = self.start_xvfb()

    def start_xvfb(self):
        # Xvfb picks a free display itself and tells its number, so parallel
        # runs never collide. Without -noreset it would start afresh each
        # time its last client leaves, refusing whoever connects meanwhile:
        # the dialog may come just after an xdotool search.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(self.stop_xvfb, xvfb)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise AssertionError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError("Xvfb ended: %r" % xvfb.poll())
            number += chunk
        os.close(read_end)
        return ":" + number.decode().strip()

    @staticmethod
    def stop_xvfb(xvfb):
        xvfb.terminate()
        try:
            xvfb.wait(10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display},
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=15)

    def test_a_path_typed_into_the_real_dialog_serves_its_folder(self):
        # A name with a space and letters outside ASCII: the dialog must
        # hand them back whatever the locale.
        folder = os.path.join(self.top, "my s\u00eete")
        os.makedirs(folder)
        make_tree(folder, {"page \u00fc.html": "<p>typed</p>"})
        chosen = os.path.join(folder, "page \u00fc.html")
        env = {
            "DISPLAY": self.display,
            # No accessibility bus and no settings daemon on this display.
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
        }
        s = Foldweb(env=env, wait_listening=False)
        self.addCleanup(s.__exit__)
        self.type_into_dialog(s, chosen)
        s._wait_listening(timeout=30)
        self.assertEqual(s.err.wait_count(1)[0], folder)
        status, _, body = s.get("/")
        self.assertEqual(status, 200)
        self.assertIn("page \u00fc.html".encode(), body)
        self.assertEqual(s.get("/page%20%C3%BC.html")[2], b"<p>typed</p>")

    def type_into_dialog(self, s, path):
        window = None
        deadline = time.monotonic() + 30
        while window is None:
            found = self.xdotool("search", "--onlyvisible", "--name", "^Open$")
            if found.returncode == 0 and found.stdout.split():
                window = found.stdout.split()[0].decode()
            elif s.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("no dialog titled Open; stderr %r" % s.err.lines)
            else:
                time.sleep(0.2)
        time.sleep(0.5)
        # The location field, all of its text replaced by the path, and
        # Return to open it; all of it again should a key have been lost
        # (on a loaded machine the dialog can be slow to take keys).
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.xdotool("windowfocus", window)
            self.xdotool("key", "--clearmodifiers", "ctrl+l")
            time.sleep(0.5)
            self.xdotool("key", "--clearmodifiers", "ctrl+a")
            self.xdotool("type", "--delay", "30", path)
            time.sleep(0.5)
            self.xdotool("key", "Return")
            try:
                s.out.wait_for(lambda l: l.startswith("http://127.0.0.1:"), timeout=5)
                return
            except AssertionError:
                if s.proc.poll() is not None:
                    return  # what it printed tells why

if __name__ == "__main__":
    unittest.main()
