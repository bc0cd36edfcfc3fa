"""The open-file dialog foldweb.exe shows when it is given no folder, on
the virtual display of the Wine environment, played with xdotool."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from winrun import WinFoldweb, wait_until, windows_path


def xdotool(*args):
    return subprocess.run(["xdotool", *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=15)


class OpenFileDialogTest(unittest.TestCase):
    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.fail("no DISPLAY: run under scripts/wine-env")
        if shutil.which("xdotool") is None:
            self.fail("xdotool is not installed")
        self.top = tempfile.mkdtemp(prefix="foldweb-e2e-win-dialog-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.site = os.path.join(self.top, "site")
        os.makedirs(self.site)
        with open(os.path.join(self.site, "index.html"), "wb") as f:
            f.write(b"<p>home</p>")

    def dialog(self, s):
        """The dialog titled Open, once it is shown and has the keyboard."""
        deadline = time.monotonic() + 60
        while True:
            found = xdotool("search", "--onlyvisible", "--name", "^Open$")
            if found.returncode == 0 and found.stdout.split():
                window = found.stdout.split()[-1].decode()
                # No window manager here: focus is given, not asked for.
                xdotool("windowfocus", "--sync", window)
                return window
            if s.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("no dialog titled Open; stderr %r" % s.err.lines)
            time.sleep(0.2)

    def test_a_cancel_ends_quietly(self):
        with WinFoldweb() as s:
            self.dialog(s)
            xdotool("key", "Escape")
            s.proc.wait(30)
            self.assertEqual(s.proc.returncode, 0)
            s.out.join()
            self.assertEqual(s.out.lines, [])
            self.assertEqual(s.opened(), [])

    def test_a_file_typed_into_the_dialog_serves_its_folder(self):
        with WinFoldweb() as s:
            window = self.dialog(s)
            # Typed again should a key have been lost on a loaded machine.
            deadline = time.monotonic() + 60
            while s.proc.poll() is None and time.monotonic() < deadline:
                xdotool("windowfocus", "--sync", window)
                xdotool("type", "--delay", "30", windows_path(os.path.join(self.site, "index.html")))
                xdotool("key", "Return")
                try:
                    address = s.address(timeout=5)
                    break
                except AssertionError:
                    xdotool("key", "ctrl+a", "BackSpace")
            else:
                raise AssertionError("the chosen file was not taken; stderr %r" % s.err.lines)
            s.err.wait_for(lambda l: l == windows_path(self.site))
            self.assertEqual(s.get("/index.html"), (200, b"<p>home</p>"))
            wait_until(s.opened, 30, "the opener")
            self.assertEqual(s.opened(), [address])


if __name__ == "__main__":
    unittest.main()
