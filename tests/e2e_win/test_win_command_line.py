"""foldweb.exe's command line as a Windows user types it: "/?" and its
friends, unknown switches refused before anything is served, a drive's root
served exactly when it is named (in any form), the served folder written
with '\\', and a console that says how to stop it."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import winrun  # noqa: F401  (sets up the path to the Linux suite's helpers)
from winrun import WinFoldweb, windows_path
from foldweb_run import exchange, parse_response  # noqa: E402

sys_top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

SYNOPSIS = ["Usage: foldweb [--] [FOLDER | FILE]",
            "       foldweb /? | -h | --help | /v | -V | --version"]
STOP = "Press Ctrl+C or close this window to stop foldweb."
NO_USER_CHECK = "foldweb: cannot tell which user a connection comes from"
# What a Windows user cannot act on: Linux tools, variables and signals.
LINUX_WORDS = ["$TMP", "$USER", "/tmp", "SIGTERM", "man foldweb", "xdg-open", "zenity", "terminal"]


def project_version():
    with open(os.path.join(sys_top, "CMakeLists.txt")) as f:
        return re.search(r"project\(\s*foldweb\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def run_once(*args, cwd=None):
    """(exit status, stdout lines, stderr lines, the run) of a run that ends
    by itself. Its input is a pipe held open: a run that waited for a key
    would never end."""
    run = WinFoldweb(*args, cwd=cwd, stdin=subprocess.PIPE)
    try:
        status = run.proc.wait(60)
    except subprocess.TimeoutExpired:
        run.__exit__()
        raise AssertionError("foldweb.exe %r did not end by itself" % (args,)) from None
    run.proc.stdin.close()
    run.out.join()
    run.err.join()
    return status, run.out.lines, run.err.lines, run


class SwitchTest(unittest.TestCase):
    def assert_nothing_served(self, run):
        self.assertEqual(run.opened(), [])
        self.assertEqual(os.listdir(run.tmpdir), [])

    def test_help_in_any_spelling_speaks_windows(self):
        for args in (["/?"], ["-?"], ["/h"], ["/H"], ["/help"], ["/HeLp"], ["-h"], ["--help"], ["/?", "-x"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args)
                with run:
                    self.assertEqual((status, err), (0, []))
                    self.assertEqual(out[:2], SYNOPSIS)
                    text = "\n".join(out)
                    for fact in ("%TMP%\\Vantre.tmp\\foldweb\\YYYYMMDD\\PORT_NNNN.htm",
                                 "%TMP%\\Vantre.tmp\\_trace_\\WC\\MMDD_HH.txt",
                                 "Ctrl+C or close this window to stop", "README", "foldweb .\\-x"):
                        self.assertIn(fact, text)
                    for word in LINUX_WORDS:
                        self.assertNotIn(word, text)
                    self.assert_nothing_served(run)

    def test_version_in_any_spelling(self):
        expected = ["foldweb " + project_version()]
        for args in (["/v"], ["/V"], ["/version"], ["/VERSION"], ["-V"], ["--version"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args)
                with run:
                    self.assertEqual((status, out, err), (0, expected, []))
                    self.assert_nothing_served(run)

    def test_an_unknown_switch_serves_nothing_and_never_waits(self):
        site = tempfile.mkdtemp(prefix="foldweb-e2e-win-cli-")
        self.addCleanup(shutil.rmtree, site, True)
        for args in (["/x"], ["/nosuch-foldweb-4711"], ["/?x"], ["/help=1"], ["-x"], ["--HELP"],
                     ["/x", windows_path(site)], [windows_path(site), "/x"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args)
                with run:
                    self.assertEqual(status, 2)
                    self.assertEqual(out, [])
                    self.assertEqual(err, ["foldweb: unknown option /x" if "/x" in args else
                                           "foldweb: unknown option " + args[0]] + SYNOPSIS +
                                     ["Try 'foldweb /?' for more."])
                    self.assert_nothing_served(run)

    def test_a_name_without_drive_that_leads_to_a_root_is_refused(self):
        for args in (["--", "/?"], ["\\"], ["\\nosuch-foldweb-4711"], ["--", "/nosuch-foldweb-4711/"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args)
                with run:
                    self.assertEqual((status, out), (1, []))
                    self.assertEqual(len(err), 1, err)
                    self.assertTrue(err[0].startswith("foldweb: cannot serve %s: it does not say which drive"
                                                      % args[-1]), err)
                    self.assert_nothing_served(run)

    def test_a_name_that_does_not_exist_in_a_root_is_refused(self):
        status, out, err, run = run_once("Z:\\nosuch-foldweb-4711\"")
        with run:
            self.assertEqual((status, out), (1, []))
            self.assertEqual(err, ["foldweb: cannot serve Z:\\nosuch-foldweb-4711\": no such file or "
                                   "folder, and the folder it would lie in is the root Z:\\; name the root itself "
                                   "to serve it"])
            self.assert_nothing_served(run)


class ServedFolderTest(unittest.TestCase):
    """The served folder line reads as Windows writes paths."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="foldweb-e2e-win-cli-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.site = os.path.join(self.top, "site")
        self.sub = os.path.join(self.site, "sub dir")
        os.makedirs(self.sub)
        with open(os.path.join(self.sub, "inner.html"), "w") as f:
            f.write("inner")

    def test_each_spelling_of_a_folder_serves_it_written_with_backslashes(self):
        sub = windows_path(self.sub)
        cases = [
            ([sub + '"'], None),                 # "...\sub dir\" quoted, as the run-time hands it over
            ([sub + '\\inner.html"'], None),
            ([sub.replace("\\", "/")], None),
            ([sub.replace("\\", "/") + "/"], None),
            ([".\\sub dir"], self.site),
            (["./sub dir/"], self.site),
            ([".\\.\\sub dir\\"], self.site),
            ([self.sub], None),                  # a Unix path: the current drive's \tmp\...
        ]
        for args, cwd in cases:
            with self.subTest(args=args), WinFoldweb(*args, cwd=cwd) as s:
                s.address()
                s.err.wait_for(lambda l: l == STOP)
                # Wine's TCP table names no process, so the user check says
                # at start that it is not available there.
                shown = [line for line in s.err.lines if not line.startswith(NO_USER_CHECK)]
                self.assertEqual(shown[:2], [sub, STOP])
                self.assertEqual(s.get("/inner.html"), (200, b"inner"))


def xdotool(*args):
    return subprocess.run(["xdotool", *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=15)


class OwnConsoleTest(unittest.TestCase):
    """foldweb.exe in a console window of its own, as Explorer starts it
    (wineconsole makes one on the virtual display)."""

    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.fail("no DISPLAY: run under scripts/wine-env")
        if shutil.which("xdotool") is None:
            self.fail("xdotool is not installed")
        self.top = tempfile.mkdtemp(prefix="foldweb-e2e-win-console-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.site = os.path.join(self.top, "site")
        os.makedirs(self.site)

    def start(self, *args):
        bindir = os.path.join(self.top, "bin")
        os.makedirs(bindir, exist_ok=True)
        opener = os.path.join(bindir, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(opener, 0o755)
        env = dict(os.environ)
        env.update({"FOLDWEB_TEST_TMP": windows_path(self.top), "WINEDEBUG": "-all",
                    "PATH": bindir + ":" + env.get("PATH", "")})
        proc = subprocess.Popen([winrun.WINE64, "wineconsole", winrun.BINARY, *args], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def end():
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.addCleanup(end)
        return proc

    def window(self, proc, title, timeout=60):
        """The console window titled exactly `title`, once shown."""
        deadline = time.monotonic() + timeout
        pattern = "^" + re.escape(title) + "$"
        while True:
            found = xdotool("search", "--name", pattern)
            if found.returncode == 0 and found.stdout.split():
                return found.stdout.split()[-1].decode()
            if proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("no window titled %r; exit status %r" % (title, proc.poll()))
            time.sleep(0.2)

    def test_an_error_waits_for_a_key_before_the_window_closes(self):
        proc = self.start("/x")
        window = self.window(proc, windows_path(winrun.BINARY))
        # Still there well after the message: waiting for the key.
        time.sleep(3)
        self.assertIsNone(proc.poll())
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "space")
        self.assertEqual(proc.wait(30), 2)

    def test_an_error_in_a_console_shared_with_cmd_never_waits(self):
        # The same console window, but cmd started foldweb in it: cmd's
        # window stays open by itself, so nothing waits for a key.
        env = dict(os.environ, WINEDEBUG="-all")
        done = subprocess.run([winrun.WINE64, "wineconsole", "cmd", "/c", windows_path(winrun.BINARY), "/x"],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 2)

    def test_the_window_is_titled_with_the_served_folder(self):
        proc = self.start(windows_path(self.site))
        window = self.window(proc, "foldweb - " + windows_path(self.site))
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "ctrl+c")
        # Ctrl+C ends it at once: no key is waited for after a normal end.
        self.assertEqual(proc.wait(30), 0)


class DriveRootTest(unittest.TestCase):
    """A drive letter of the Wine prefix stands for a fixture folder."""

    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="foldweb-e2e-win-drive-")
        cls.site = os.path.join(cls.top, "site")
        os.makedirs(os.path.join(cls.site, "sub dir"))
        for name, text in (("page.html", "page"), (os.path.join("sub dir", "inner.html"), "inner")):
            with open(os.path.join(cls.site, name), "w") as f:
                f.write(text)
        with open(os.path.join(cls.top, "secret.txt"), "w") as f:
            f.write("never-served-4711")
        devices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
        cls.letter = next(l for l in "qponmlk" if not os.path.lexists(os.path.join(devices, l + ":")))
        cls.device = os.path.join(devices, cls.letter + ":")
        os.symlink(cls.site, cls.device)

    @classmethod
    def tearDownClass(cls):
        os.unlink(cls.device)
        shutil.rmtree(cls.top, ignore_errors=True)

    def test_a_drive_root_named_in_any_form_serves_that_root(self):
        d = self.letter.upper()
        # (argument, the folder line, what request paths follow)
        cases = [
            (d + ":", d + ":\\", d + ":"),
            (d + ":\\", d + ":\\", d + ":"),
            (d + ":/", d + ":\\", d + ":"),
            (d + ':"', d + ":\\", d + ":"),  # "Q:\" quoted
            (d + ":\\page.html", d + ":\\", d + ":"),
            ("\\\\?\\" + d + ":\\", "\\\\?\\" + d + ":\\", "\\\\?\\" + d + ":"),
        ]
        for argument, shown, joined in cases:
            with self.subTest(argument=argument), WinFoldweb(argument) as s:
                s.address()
                self.assertEqual(s.err.wait_for(lambda l: l != "").upper(), shown.upper())
                status, page = s.get("/")
                self.assertEqual(status, 200)
                self.assertIn(b'href="page.html"', page)
                self.assertIn(b'href="sub%20dir/"', page)
                self.assertEqual(s.get("/page.html"), (200, b"page"))
                self.assertIn(b'href="inner.html"', s.get("/sub%20dir/")[1])
                self.assertEqual(s.get("/sub%20dir/inner.html"), (200, b"inner"))
                # One separator after the root, never two.
                local = s.out.wait_for(lambda l: l.lower().endswith("inner.html") and not l.startswith("/"))
                self.assertEqual(local.upper(), (joined + "\\sub dir\\inner.html").upper())
                port = int(s.address().rstrip("/").rsplit(":", 1)[1])
                for target in ("/../secret.txt", "/..%5Csecret.txt", "/%2e%2e/secret.txt",
                               "/sub%20dir/../../secret.txt", "/%5C..%5Csecret.txt"):
                    answer = exchange(port, ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                                             % (target, port)).encode("latin-1"))
                    self.assertEqual(parse_response(answer)[0], 403, target)
                    self.assertNotIn(b"never-served-4711", answer)


if __name__ == "__main__":
    unittest.main()
