"""The browser launch through the Windows shell, and its trace log."""
import os
import re
import shutil
import signal
import sys
import tempfile
import unittest

from winrun import WinFoldweb, trace_records, wait_until, wine, windows_path

NO_APPLICATION = "There is no application associated with the given file name extension."
# Stands for an opener that starts a browser that was not running: it
# fetches the address it is handed, notes how long the answer took, and
# stays 5 s. Its output, inherited from the program, goes to the null device
# so it holds no pipe of the test's open.
SLOW_OPENER = """#!""" + sys.executable + """
import os, sys, time, urllib.request
null = os.open(os.devnull, os.O_WRONLY)
os.dup2(null, 1)
os.dup2(null, 2)
asked = time.monotonic()
with urllib.request.urlopen(sys.argv[1], timeout=30) as answer:
    answer.read()
    status = answer.status
waited = time.monotonic() - asked
with open("{record}", "a") as f:
    f.write("%s %d %d %r\\n" % (sys.argv[1], os.getpid(), status, waited))
time.sleep(5)
"""
# Where the prefix keeps what opens http addresses.
HTTP_CLASS = r"HKLM\Software\Classes\http"


class LaunchTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="foldweb-e2e-win-launch-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.site = os.path.join(self.top, "site")
        os.makedirs(self.site)
        with open(os.path.join(self.site, "index.html"), "wb") as f:
            f.write(b"<p>home</p>")

    def test_the_address_reaches_the_desktops_opener(self):
        with WinFoldweb(windows_path(self.site)) as s:
            address = s.address()
            self.assertRegex(address, r"\Ahttp://127\.0\.0\.1:\d+/\Z")
            wait_until(s.opened, 30, "the opener")
            self.assertEqual(s.opened(), [address])
            self.assertEqual(trace_records(s.tmpdir), [])

    def test_the_first_request_is_answered_while_the_opener_still_runs(self):
        # The shell may not return while the browser starts; the answer must
        # not wait for it. The bound is for correctness on a loaded machine,
        # far below the opener's 5 s.
        with WinFoldweb(windows_path(self.site), opener=SLOW_OPENER) as s:
            address = s.address()
            wait_until(s.opened, 30, "the opener's fetch")
            [(handed, pid, status, waited)] = [line.split() for line in s.opened()]
            self.addCleanup(self.kill, int(pid))
            self.assertEqual((handed, status), (address, "200"))
            self.assertLess(float(waited), 1.0)
            self.assertEqual(s.get("/index.html"), (200, b"<p>home</p>"))
            # Ctrl+C while the opener still runs ends the program normally.
            self.assertIsNotNone(self.state(int(pid)))
            self.assertEqual(s.stop(), 0)
            self.assertEqual(trace_records(s.tmpdir), [])

    @staticmethod
    def state(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rpartition(")")[2].split()[0]
        except FileNotFoundError:
            return None

    @staticmethod
    def kill(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def test_a_refused_launch_is_traced_in_utf16(self):
        # With no command for http addresses the shell answers 31. The
        # prefix's own association is saved and put back afterwards.
        saved = os.path.join(self.top, "http.reg")
        status, _, err = wine("reg", "export", HTTP_CLASS, windows_path(saved), "/y")
        self.assertEqual(status, 0, err)
        self.addCleanup(wine, "reg", "import", windows_path(saved))
        status, _, err = wine("reg", "delete", HTTP_CLASS + r"\shell", "/f")
        self.assertEqual(status, 0, err)

        with WinFoldweb(windows_path(self.site)) as s:
            port = int(re.fullmatch(r"http://127\.0\.0\.1:(\d+)/", s.address()).group(1))
            wait_until(lambda: trace_records(s.tmpdir), 30, "the trace record")
            records = trace_records(s.tmpdir)
            self.assertEqual(len(records), 1, records)
            self.assertEqual(records[0][1], "foldweb.exe")
            self.assertEqual(records[0][2], NO_APPLICATION)
            self.assertEqual(records[0][3:], ['Operation=""', 'File="http://127.0.0.1:%d/"' % port,
                                               'Paramaters=""'])
            self.assertEqual(s.opened(), [])
            # The console says why, and what to do instead.
            line = s.err.wait_for(lambda l: "browser" in l)
            self.assertEqual(line, "foldweb: could not open the browser: %s Open http://127.0.0.1:%d/ in your "
                                   "browser." % (NO_APPLICATION, port))
            # Serving goes on.
            self.assertEqual(s.get("/index.html"), (200, b"<p>home</p>"))


if __name__ == "__main__":
    unittest.main()
