"""The command line as a user types it: -h/--help and -V/--version, an
unknown option refused before anything is served, "--" ending the options,
and every other argument naming a folder or a file."""
import os
import re
import shutil
import tempfile
import unittest

import foldweb_run
from foldweb_run import Foldweb, make_tree, scratch_folder

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def project_version():
    with open(os.path.join(TOP, "CMakeLists.txt")) as f:
        m = re.search(r"project\(\s*foldweb\s+VERSION\s+([0-9.]+)", f.read())
    assert m, "no project version"
    return m.group(1)


def run_once(*args, cwd=None):
    """(exit status, stdout lines, stderr lines, the run) of a run that ends
    by itself."""
    run = Foldweb(*args, cwd=cwd, wait_listening=False)
    try:
        status = run.proc.wait(10)
    except Exception:
        run.__exit__()
        raise
    run.out.join()
    run.err.join()
    return status, run.out.lines, run.err.lines, run


USAGE = ["Usage: foldweb [--] [FOLDER | FILE]",
         "       foldweb -h | --help | -V | --version"]


class InformationTest(unittest.TestCase):
    def test_help_says_what_it_serves_where_it_writes_and_how_to_stop(self):
        for args in (["--help"], ["-h"], ["/nonexistent", "--help"], ["--help", "--version"], ["-h", "-x"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args)
                with run:
                    self.assertEqual(status, 0)
                    self.assertEqual(err, [])
                    self.assertEqual(out[:2], USAGE)
                    text = "\n".join(out)
                    for fact in ("http://127.0.0.1:PORT/",
                                 "TEMP/Vantre.tmp/foldweb/YYYYMMDD/PORT_NNNN.htm",
                                 "TEMP/Vantre.tmp/_trace_/WC/MMDD_HH.txt",
                                 "$TMP, $TMPDIR, $TEMP", "/tmp/$USER", "Ctrl+C", "-V, --version",
                                 "foldweb -- -x"):
                        self.assertIn(fact, text)
                    # Nothing was served, opened or written.
                    self.assertEqual(run.opened(), [])
                    self.assertEqual(os.listdir(run.tmpdir), [])

    def test_version_comes_from_the_version_record(self):
        expected = "foldweb " + project_version()
        for args in (["--version", "/nonexistent"], ["-V"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args)
                with run:
                    self.assertEqual((status, out, err), (0, [expected], []))
                    self.assertEqual(os.listdir(run.tmpdir), [])
        # A renamed copy still reports the build it is.
        folder = tempfile.mkdtemp(prefix="foldweb-cli-")
        self.addCleanup(shutil.rmtree, folder, True)
        renamed = os.path.join(folder, "webview")
        shutil.copy2(foldweb_run.BINARY, renamed)
        saved = foldweb_run.BINARY
        foldweb_run.BINARY = renamed
        try:
            status, out, _, run = run_once("--version")
        finally:
            foldweb_run.BINARY = saved
        with run:
            self.assertEqual((status, out), (0, [expected]))


class UnknownOptionTest(unittest.TestCase):
    def test_an_unknown_option_serves_nothing(self):
        site = scratch_folder("foldweb-cli-")
        self.addCleanup(shutil.rmtree, site, True)
        for args in (["-x"], ["--hlep"], ["--HELP"], ["--help=1"], ["-"], ["-hx"], [site, "-x"],
                     ["-x", "--help"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args, cwd=site)
                with run:
                    self.assertEqual(status, 2)
                    self.assertEqual(out, [])
                    self.assertEqual(err[0], "foldweb: unknown option " + args[0 if args[0] != site else 1])
                    self.assertEqual(err[1:3], USAGE)
                    self.assertEqual(run.opened(), [])
                    self.assertEqual(os.listdir(run.tmpdir), [])


class FolderNamesTest(unittest.TestCase):
    """Names that look like options are served when they are not taken for
    one: after "--", or spelt as a path."""

    def setUp(self):
        self.site = scratch_folder("foldweb-cli-")
        self.addCleanup(shutil.rmtree, self.site, True)
        make_tree(self.site, {"--help": {"in-help.html": "help folder"},
                              "--version": {"in-version.html": "version folder"},
                              "-x": {"in-x.html": "x folder"},
                              "top.html": "top"})

    def test_names_that_look_like_options_are_served(self):
        site = self.site
        cases = [
            (["./--help"], os.path.join(site, "--help")),
            (["././--help"], os.path.join(site, "--help")),
            (["./--version"], os.path.join(site, "--version")),
            (["--", "--help"], os.path.join(site, "--help")),
            (["--", "-x"], os.path.join(site, "-x")),
            (["./-x"], os.path.join(site, "-x")),
            (["--", "-x", "-y"], os.path.join(site, "-x")),
            # Only the first operand counts.
            (["./--help", "./--version"], os.path.join(site, "--help")),
        ]
        for args, served in cases:
            with self.subTest(args=args), Foldweb(*args, cwd=site) as s:
                self.assertEqual(s.err.wait_count(1)[0], served)
                self.assertEqual(s.out.lines[0], "http://127.0.0.1:%d/" % s.port)
                status, _, body = s.get("/")
                self.assertEqual(status, 200)
                self.assertTrue(body.startswith(b"<html"))


class RootTest(unittest.TestCase):
    """The root is served when it is named, never through a name in it that
    does not exist: a typo of "/docs" would publish the whole disk."""

    def test_the_root_is_served_when_named(self):
        with Foldweb("/") as s:
            self.assertEqual(s.err.wait_count(1)[0], "/")
            status, _, body = s.get("/")
            self.assertEqual(status, 200)
            self.assertIn(b'href="etc/"', body)
            with open("/etc/passwd", "rb") as f:
                self.assertEqual(s.get("/etc/passwd")[::2], (200, f.read()))
            # Each URL, then its local path: the root and one separator.
            self.assertEqual(s.out.wait_count(5)[1:5], ["/", "/", "/etc/passwd", "/etc/passwd"])

    def test_a_name_in_the_root_that_does_not_exist_is_refused(self):
        for args in (["/nosuch-foldweb-4711"], ["/nosuch-foldweb-4711/"], ["--", "/?"]):
            with self.subTest(args=args):
                status, out, err, run = run_once(*args)
                with run:
                    self.assertEqual((status, out), (1, []))
                    self.assertEqual(err, ["foldweb: cannot serve %s: no such file or folder, and the folder it "
                                           "would lie in is the root /; name the root itself to serve it"
                                           % args[-1]])
                    self.assertEqual(run.opened(), [])
                    self.assertEqual(os.listdir(run.tmpdir), [])


if __name__ == "__main__":
    unittest.main()
