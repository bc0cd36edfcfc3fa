"""The browser launch through the Windows shell, and its trace log."""
import os
import re
import shutil
import tempfile
import unittest

from winrun import WinFoldweb, trace_records, wait_until, wine, windows_path

NO_APPLICATION = "There is no application associated with the given file name extension."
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
