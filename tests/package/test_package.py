"""The installed program, both ways a user installs it: the Debian package
that cpack builds, unpacked into a throwaway root, and `cmake --install`
into a throwaway prefix. Each must put the program, its manual, its desktop
entry, its icon, its licence and its changelog where they belong, and the
installed program must serve a folder. The package must pass Debian's own
checks: lintian, hardening-check and desktop-file-validate."""
import configparser
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import foldweb_run  # noqa: E402
from foldweb_run import Foldweb, make_tree  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BUILD = os.environ.get("FOLDWEB_BUILD_DIR", "")
CMAKE = os.environ.get("FOLDWEB_CMAKE", "cmake")
CPACK = os.environ.get("FOLDWEB_CPACK", "cpack")
VERSION = os.environ.get("FOLDWEB_VERSION", "")

# Below the prefix: path, and whether it is a program.
INSTALLED = [
    ("bin/foldweb", True),
    ("share/man/man1/foldweb.1.gz", False),
    ("share/applications/foldweb.desktop", False),
    ("share/icons/hicolor/scalable/apps/foldweb.svg", False),
    ("share/doc/foldweb/copyright", False),
    ("share/doc/foldweb/changelog.gz", False),
]


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=300, **kwargs)


def architecture():
    return run("dpkg", "--print-architecture").stdout.strip()


def tool(name, package):
    """The path of a checking tool scripts/install-deps installs: a check
    that silently did not run would pass for one that did."""
    path = shutil.which(name)
    if not path:
        raise AssertionError("%s is missing: install %s (scripts/install-deps test)" % (name, package))
    return path


def exec_arguments(value):
    """The arguments a desktop entry's Exec value holds: first the escapes of
    any string value, then the command line's own rules, where double quotes
    group and, inside them, a backslash keeps the next character literal."""
    line = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)),
                  value).replace("%%", "%")
    arguments, word, quoted, escaped = [], None, False, False
    for c in line:
        if escaped:
            word, escaped = word + c, False
        elif quoted and c == "\\":
            escaped = True
        elif c == '"':
            word, quoted = word or "", not quoted
        elif c == " " and not quoted:
            if word is not None:
                arguments.append(word)
            word = None
        else:
            word = (word or "") + c
    if word is not None:
        arguments.append(word)
    return arguments


def setUpModule():
    if not BUILD:
        raise unittest.SkipTest("FOLDWEB_BUILD_DIR is not set")
    global SCRATCH, DEB, PREFIXES
    SCRATCH = tempfile.mkdtemp(prefix="foldweb-package-")
    os.chmod(SCRATCH, 0o755)
    out = os.path.join(SCRATCH, "out")
    run(CPACK, "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB", "-B", out)
    DEB = os.path.join(out, "foldweb_%s_%s.deb" % (VERSION, architecture()))
    root = os.path.join(SCRATCH, "root")
    run("dpkg-deb", "-x", DEB, root)
    # A space and a dollar sign, which the desktop entry must quote.
    prefix = os.path.join(SCRATCH, "pre fix$1")
    run(CMAKE, "--install", BUILD, "--prefix", prefix)
    PREFIXES = [("package", os.path.join(root, "usr")), ("cmake --install", prefix)]


def tearDownModule():
    shutil.rmtree(SCRATCH, ignore_errors=True)


class PackageTest(unittest.TestCase):
    def field(self, name):
        return run("dpkg-deb", "-f", DEB, name).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "foldweb")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), architecture())
        recommends = [[a.split()[0] for a in group.split("|")] for group in self.field("Recommends").split(",")]
        self.assertIn(["xdg-utils"], recommends)
        self.assertIn(["zenity"], recommends)
        depends = [d.split()[0] for d in self.field("Depends").split(",")]
        for library in ("libc6", "libstdc++6", "libgcc-s1"):
            self.assertIn(library, depends)

    def test_a_terminal_emulator_is_recommended(self):
        # The desktop entry asks for a terminal (Terminal=true): with none
        # installed, starting it from the file manager fails.
        groups = [[a.split()[0] for a in group.split("|")] for group in self.field("Recommends").split(",")]
        terminals = [g for g in groups if "x-terminal-emulator" in g]
        self.assertEqual(len(terminals), 1, groups)
        group = terminals[0]
        # A real package first, for apt to install when no terminal is there:
        # the virtual package alone names nothing to install.
        self.assertGreater(len(group), 1, group)
        first = group[0]
        self.assertNotEqual(first, "x-terminal-emulator")
        record = subprocess.run(["apt-cache", "show", "--no-all-versions", first],
                                capture_output=True, text=True, timeout=120)
        if record.returncode != 0 or not record.stdout.strip():
            self.skipTest("apt knows no package %s here (no package lists): its Provides is not checked" % first)
        provides = re.search(r"^Provides: (.*)$", record.stdout, re.M)
        self.assertIsNotNone(provides, record.stdout)
        self.assertIn("x-terminal-emulator", [p.split()[0] for p in provides.group(1).split(",")])

    def test_everything_lies_under_usr(self):
        listing = run("dpkg-deb", "-c", DEB).stdout.splitlines()
        paths = [line.split()[-1] for line in listing]
        self.assertTrue(paths)
        for path in paths:
            self.assertTrue(path.startswith("./usr/"), path)
        for path, _ in INSTALLED:
            self.assertIn("./usr/" + path, paths)

    def test_the_packaged_program_is_stripped_and_keeps_its_version_record(self):
        program = os.path.join(PREFIXES[0][1], "bin", "foldweb")
        sections = run("readelf", "-S", "-W", program).stdout
        self.assertNotIn(".debug_info", sections)
        self.assertIn(".foldweb_version", sections)

    def test_lintian_finds_no_error_and_no_warning(self):
        command = [tool("lintian", "lintian"), "--fail-on", "error,warning"]
        if os.geteuid() == 0:
            command.append("--allow-root")
        result = subprocess.run(command + [DEB], capture_output=True, text=True, timeout=300)
        # Only error and warning tags are shown by default: any line is one.
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    @unittest.skipUnless(os.environ.get("FOLDWEB_FULLY_HARDENED") == "ON",
                         "a sanitized, Debug or unhardened build: not what a package is made from")
    def test_the_packaged_program_has_every_hardening_protection(self):
        program = os.path.join(PREFIXES[0][1], "bin", "foldweb")
        result = subprocess.run([tool("hardening-check", "devscripts"), program],
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout)
        checks = dict(line.strip().split(": ", 1) for line in result.stdout.splitlines()[1:])
        for name in ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                     "Read-only relocations", "Immediate binding", "Control flow integrity"):
            with self.subTest(name):
                self.assertTrue(checks[name].startswith("yes"), checks[name])
        # hardening-check knows only the probe loop of a variable-sized frame
        # and says "unknown" without one; a large fixed frame is probed page
        # by page, which is what this looks for.
        clash = checks["Stack clash protection"]
        if not clash.startswith("yes"):
            code = run("objdump", "-d", "--no-show-raw-insn", "-M", "intel", program).stdout
            self.assertRegex(code, r"sub\s+rsp,0x1000\n\s*[0-9a-f]+:\s+or\s+QWORD PTR \[rsp\],0x0", clash)


class InstalledFilesTest(unittest.TestCase):
    def test_files_are_where_the_desktop_looks(self):
        for how, prefix in PREFIXES:
            for path, is_program in INSTALLED:
                with self.subTest(how=how, path=path):
                    full = os.path.join(prefix, path)
                    self.assertTrue(os.path.isfile(full))
                    self.assertEqual(os.access(full, os.X_OK), is_program)

    def test_desktop_entry_opens_folders_in_a_terminal_by_the_installed_path(self):
        validate = tool("desktop-file-validate", "desktop-file-utils")
        # Where each way's program runs from: the package's, once installed,
        # from /usr/bin.
        runs_from = {"package": "/usr/bin/foldweb", "cmake --install": os.path.join(PREFIXES[1][1], "bin", "foldweb")}
        for how, prefix in PREFIXES:
            program = runs_from[how]
            with self.subTest(how=how):
                entry = os.path.join(prefix, "share/applications/foldweb.desktop")
                parser = configparser.ConfigParser(interpolation=None)
                parser.optionxform = str
                parser.read(entry)
                d = parser["Desktop Entry"]
                self.assertEqual(exec_arguments(d["Exec"]), [program, "%f"])
                self.assertEqual(d["Icon"], "foldweb")
                self.assertEqual(d["Terminal"], "true")
                self.assertEqual(d["MimeType"].rstrip(";").split(";"), ["inode/directory"])
                result = subprocess.run([validate, entry], capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_licence_and_changelog(self):
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            licence = f.read()
        holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.M).group(1)
        terms = licence[licence.index("Permission is hereby granted"):].strip()
        for how, prefix in PREFIXES:
            with self.subTest(how=how):
                with open(os.path.join(prefix, "share/doc/foldweb/copyright")) as f:
                    copyright = f.read()
                # Debian's machine-readable form: the same holder and the
                # same terms, one space in, "." for an empty line.
                self.assertTrue(copyright.startswith(
                    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
                self.assertIn("\nFiles: *\nCopyright: %s\nLicense: Expat\n" % holder, copyright)
                stanza = copyright[copyright.index("\nLicense: Expat\n "):].split("\n")[2:]
                stanza = [line[1:] if line != " ." else "" for line in stanza if line]
                self.assertEqual("\n".join(stanza), terms)
                with gzip.open(os.path.join(prefix, "share/doc/foldweb/changelog.gz"), "rt") as f:
                    self.assertTrue(f.readline().startswith("foldweb (%s) " % VERSION))

    def test_manual_page_formats_without_warnings(self):
        for how, prefix in PREFIXES:
            with self.subTest(how=how):
                with gzip.open(os.path.join(prefix, "share/man/man1/foldweb.1.gz"), "rt") as f:
                    text = f.read()
                self.assertIn('"foldweb %s"' % VERSION, text)
                for fact in ("Vantre.tmp/foldweb/", "Vantre.tmp/_trace_/WC/", "127.0.0.1", "Ctrl+C"):
                    self.assertIn(fact, text)
                if not shutil.which("groff"):
                    continue
                result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=text,
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_icon_is_an_svg_image(self):
        for how, prefix in PREFIXES:
            with self.subTest(how=how):
                with open(os.path.join(prefix, "share/icons/hicolor/scalable/apps/foldweb.svg")) as f:
                    text = f.read()
                self.assertIn("<svg", text)
                self.assertIn('viewBox="0 0 128 128"', text)


class InstalledProgramTest(unittest.TestCase):
    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="foldweb-package-site-")
        os.chmod(self.site, 0o755)
        self.addCleanup(shutil.rmtree, self.site, True)
        make_tree(self.site, {"index.html": "<p>home</p>", "notes": {"a.html": "a"}})
        self.saved = foldweb_run.BINARY
        self.addCleanup(setattr, foldweb_run, "BINARY", self.saved)

    def test_version(self):
        for how, prefix in PREFIXES:
            with self.subTest(how=how):
                result = run(os.path.join(prefix, "bin", "foldweb"), "--version")
                self.assertEqual(result.stdout, "foldweb %s\n" % VERSION)

    def test_serves_what_the_file_manager_hands_it(self):
        # The desktop entry's %f, a folder; and a file, whose folder is
        # served.
        for how, prefix in PREFIXES:
            foldweb_run.BINARY = os.path.join(prefix, "bin", "foldweb")
            for target in (self.site, os.path.join(self.site, "index.html")):
                with self.subTest(how=how, target=target), Foldweb(target) as s:
                    self.assertEqual(s.err.wait_count(1)[0], self.site)
                    status, headers, body = s.get("/")
                    self.assertEqual((status, headers["content-type"]), (200, "text/html"))
                    self.assertIn(b'href="notes/"', body)
                    self.assertIn(b'href="index.html"', body)
                    self.assertEqual(s.get("/index.html")[2], b"<p>home</p>")
                    self.assertEqual(s.wait_opened(), ["http://127.0.0.1:%d/" % s.port])
                    day_folders = os.listdir(os.path.join(s.tmpdir, "Vantre.tmp", "foldweb"))
                    self.assertEqual(len(day_folders), 1)


if __name__ == "__main__":
    unittest.main()
