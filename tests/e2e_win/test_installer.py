"""The installer the Windows build makes (foldweb-VERSION-win64-setup.exe),
round trip under Wine: a silent install for the current user, what it put on
disk and in the registry, the folder menu's command run as Explorer runs it,
and a silent uninstall that takes away exactly that. Also the icon and the
application manifest inside foldweb.exe."""
import contextlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

import winrun
from winrun import WinFoldweb, wait_until, windows_path

BUILD = os.path.dirname(os.path.dirname(os.path.abspath(winrun.BINARY)))
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\foldweb"
VERBS = [(r"HKCU\Software\Classes\Directory\shell\foldweb", "%1"),
         (r"HKCU\Software\Classes\Directory\Background\shell\foldweb", "%V")]
CLASSES_DIRECTORY = r"HKCU\Software\Classes\Directory"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
INSTALLED_FILES = ["LICENSE", "README.txt", "foldweb.exe", "uninstall.exe"]

# Each resource's (type, name, language) -> bytes.
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
ICON_SIZES = [16, 24, 32, 48, 64, 256]
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)


def pe_machine(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", path
    return struct.unpack_from("<H", data, pe + 4)[0]


def pe_resources(path):
    """The resources of a 64-bit program file, as the loader finds them."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    assert struct.unpack_from("<H", data, optional)[0] == 0x20B, "not PE32+"
    resource_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]
    table = []
    for i in range(sections):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
        table.append((rva, max(size, raw_size), raw))

    def offset(rva):
        return next(rva - start + raw for start, size, raw in table if start <= rva < start + size)

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", data, base + directory + 16 + 8 * i)

    found = {}
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found[(kind, name, language)] = data[offset(rva):offset(rva) + size]
    return found


class Wine:
    """Wine programs run with the Windows temporary folder of one test."""

    def __init__(self, tmp):
        self.env = dict(os.environ, FOLDWEB_TEST_TMP=windows_path(tmp), WINEDEBUG="-all")

    def run(self, *args, timeout=60):
        done = subprocess.run([winrun.WINE64, *args], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

    def unix_path(self, path):
        status, out, err = self.run("winepath", "-u", path)
        assert status == 0, err
        return out.strip()

    def reg_tree(self, key):
        """KEY and every key below it, each as its full name (HKEY_CURRENT_USER
        written HKCU) -> its values, name -> (type, data), the default value
        named ""; None when KEY does not exist."""
        status, out, _ = self.run("reg", "query", key, "/s")
        if status != 0:
            return None
        tree, values = {}, None
        for line in out.replace("\r\n", "\n").split("\n"):
            if line.startswith("HKEY_CURRENT_USER"):
                values = tree.setdefault("HKCU" + line[len("HKEY_CURRENT_USER"):], {})
            elif line.startswith("    "):
                name, kind, data = (line[4:].split("    ", 2) + [""])[:3]
                values["" if name == "(Default)" else name] = (kind, data)
        return tree

    def reg_values(self, key):
        """KEY's own values, as in reg_tree; None when KEY does not exist."""
        tree = self.reg_tree(key)
        return None if tree is None else tree[key]


def run_as_explorer(command, folder):
    """The program and arguments Explorer starts for a menu command: the
    folder put in for %1 or %V, then split as the system splits a command
    line of quoted words."""
    line = command.replace("%1", folder).replace("%V", folder)
    return [quoted if quoted else plain for quoted, plain in re.findall(r'"([^"]*)"|(\S+)', line)]


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = project_version()
        cls.setup = os.path.join(BUILD, "foldweb-%s-win64-setup.exe" % cls.version)
        if not os.path.exists(cls.setup):
            raise AssertionError("no installer at %s: the Windows build makes it" % cls.setup)

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="foldweb-e2e-win-setup-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.tmp = os.path.join(self.top, "tmp")
        os.makedirs(self.tmp)
        self.wine = Wine(self.tmp)
        self.assertIsNone(self.wine.reg_values(UNINSTALL_KEY), "foldweb is installed already")
        # A page an earlier run kept: no uninstaller may take it.
        self.kept_page = os.path.join(self.tmp, "Vantre.tmp", "foldweb", "20261213", "50000_0001.htm")
        os.makedirs(os.path.dirname(self.kept_page))
        with open(self.kept_page, "wb") as f:
            f.write(b"<p>kept</p>")
        self.site = os.path.join(self.top, "my site")
        os.makedirs(os.path.join(self.site, "sub"))
        with open(os.path.join(self.site, "page.html"), "wb") as f:
            f.write(b"<p>a page</p>")

    def install(self, folder=None):
        """A silent install into the default folder or, as an administrator
        types it in a console, into FOLDER (given last and unquoted)."""
        self.uninstalled = False
        self.addCleanup(self.forget_install)
        if folder is None:
            status, out, err = self.wine.run(self.setup, "/S")
        else:
            status, out, err = self.wine.run("cmd", "/c", "%s /S /D=%s" % (windows_path(self.setup), folder))
        self.assertEqual(status, 0, out + err)

    def forget_install(self):
        """After a failed test: nothing of this install stays for the next."""
        if self.uninstalled:
            return
        entry = self.wine.reg_values(UNINSTALL_KEY)
        if entry:
            shutil.rmtree(self.wine.unix_path(entry["InstallLocation"][1]), ignore_errors=True)
        for key in [UNINSTALL_KEY] + [key for key, _ in VERBS]:
            self.wine.run("reg", "delete", key, "/f")

    def uninstall(self, folder):
        # The uninstaller runs from a copy in the temporary folder and
        # returns at once: wait for the copy to finish its work.
        status, out, err = self.wine.run(os.path.join(folder, "uninstall.exe"), "/S")
        self.assertEqual(status, 0, out + err)
        wait_until(lambda: not os.path.exists(os.path.join(folder, "uninstall.exe"))
                   and self.wine.reg_values(UNINSTALL_KEY) is None, 30, "the uninstaller")
        self.uninstalled = True
        # Then the copy goes too, and the kept page stays.
        wait_until(lambda: os.listdir(self.tmp) == ["Vantre.tmp"], 30, "the uninstaller's copy to go")
        with open(self.kept_page, "rb") as f:
            self.assertEqual(f.read(), b"<p>kept</p>")

    def shell_folder(self, name):
        if not hasattr(self, "shell_folders"):
            self.shell_folders = self.wine.reg_values(SHELL_FOLDERS)
        return self.shell_folders[name][1]

    @contextlib.contextmanager
    def serving_the_site(self, program, args):
        with WinFoldweb(*args, program=program) as s:
            self.assertEqual(s.get("/page.html"), (200, b"<p>a page</p>"))
            status, index = s.get("/")
            self.assertEqual(status, 200)
            self.assertIn(b'href="page.html"', index)
            self.assertIn(b'href="sub/"', index)
            yield

    def assert_running_program_is_kept(self, folder):
        """While foldweb.exe runs it can be neither replaced nor removed: a
        new install ends with status 2, and neither it nor an uninstall
        changes anything."""
        def state():
            return (sorted(os.listdir(folder)), self.wine.reg_tree(CLASSES_DIRECTORY),
                    self.wine.reg_values(UNINSTALL_KEY))

        before = state()
        status, out, err = self.wine.run("cmd", "/c", "%s /S /D=%s" % (windows_path(self.setup), windows_path(folder)))
        self.assertEqual(status, 2, out + err)
        self.assertEqual(state(), before)
        # The uninstaller's status is its copy's, which nobody waits for.
        status, out, err = self.wine.run(os.path.join(folder, "uninstall.exe"), "/S")
        self.assertEqual(status, 0, out + err)
        wait_until(lambda: os.listdir(self.tmp) == ["Vantre.tmp"], 30, "the uninstaller's copy to end")
        self.assertEqual(state(), before)

    def test_a_silent_install_for_the_user_and_a_silent_uninstall(self):
        self.assertEqual(pe_machine(self.setup), 0x8664)
        classes_before = self.wine.reg_tree(CLASSES_DIRECTORY)
        self.install()

        # Where a per-user program goes, without administrator rights.
        folder_w = self.shell_folder("Local AppData") + r"\Programs\foldweb"
        folder = self.wine.unix_path(folder_w)
        exe_w = folder_w + r"\foldweb.exe"
        self.assertEqual(sorted(os.listdir(folder)), INSTALLED_FILES)
        with open(os.path.join(folder, "README.txt"), "rb") as f:
            readme = f.read()
        self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
        status, out, _ = self.wine.run(os.path.join(folder, "foldweb.exe"), "--version")
        self.assertEqual((status, out.strip()), (0, "foldweb " + self.version))
        # Stripped, it keeps its icon, manifest and version record.
        self.assertEqual(pe_resources(os.path.join(folder, "foldweb.exe")), pe_resources(winrun.BINARY))

        shortcut = os.path.join(self.wine.unix_path(self.shell_folder("Programs")), "foldweb.lnk")
        with open(shortcut, "rb") as f:
            link = f.read()
        self.assertTrue(exe_w.encode("utf-16-le") in link or exe_w.encode("cp1252") in link, link)

        entry = self.wine.reg_values(UNINSTALL_KEY)
        size = sum(os.path.getsize(os.path.join(folder, name)) for name in INSTALLED_FILES)
        for name, want in [("DisplayName", "foldweb"), ("DisplayVersion", self.version),
                           ("Publisher", "The foldweb developers"), ("DisplayIcon", exe_w + ",0"),
                           ("InstallLocation", folder_w),
                           ("UninstallString", '"%s\\uninstall.exe"' % folder_w),
                           ("QuietUninstallString", '"%s\\uninstall.exe" /S' % folder_w)]:
            with self.subTest(value=name):
                self.assertEqual(entry[name], ("REG_SZ", want))
        kind, estimated = entry["EstimatedSize"]
        self.assertEqual(kind, "REG_DWORD")
        self.assertAlmostEqual(int(estimated, 16), size // 1024, delta=2)

        classes = self.wine.reg_tree(CLASSES_DIRECTORY)
        for key, placeholder in VERBS:
            with self.subTest(verb=key):
                self.assertEqual(classes[key][""], ("REG_SZ", "Open with foldweb"))
                self.assertEqual(classes[key + r"\command"], {"": ("REG_SZ", '"%s" "%s"' % (exe_w, placeholder))})

        self.uninstall(folder)
        self.assertFalse(os.path.exists(folder))
        self.assertFalse(os.path.exists(shortcut))
        self.assertIsNone(self.wine.reg_values(UNINSTALL_KEY))
        self.assertEqual(self.wine.reg_tree(CLASSES_DIRECTORY), classes_before)

    def test_the_folder_menus_serve_the_folder_from_a_chosen_install_folder(self):
        # A folder of the user's choice, with a space: the commands must quote it.
        folder = os.path.join(self.top, "my programs", "foldweb")
        # A verb of another program stays, and so do its parent keys.
        other = r"HKCU\Software\Classes\Directory\shell\other-viewer"
        self.addCleanup(self.wine.run, "reg", "delete", other, "/f")
        if self.wine.reg_tree(CLASSES_DIRECTORY) is None:
            self.addCleanup(self.wine.run, "reg", "delete", CLASSES_DIRECTORY, "/f")
        self.assertEqual(self.wine.run("reg", "add", other + r"\command", "/ve", "/d", "viewer.exe", "/f")[0], 0)
        classes_before = self.wine.reg_tree(CLASSES_DIRECTORY)
        self.install(windows_path(folder))
        self.assertEqual(sorted(os.listdir(folder)), INSTALLED_FILES)

        for key, _ in VERBS:
            with self.subTest(verb=key):
                command = self.wine.reg_values(key + r"\command")[""][1]
                program, *args = run_as_explorer(command, windows_path(self.site))
                self.assertEqual(args, [windows_path(self.site)])
                with self.serving_the_site(program, args):
                    if key == VERBS[0][0]:
                        self.assert_running_program_is_kept(folder)

        # What the user put in the program's folder is not the uninstaller's.
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("mine")
        self.uninstall(folder)
        self.assertEqual(os.listdir(folder), ["notes.txt"])
        self.assertEqual(self.wine.reg_tree(CLASSES_DIRECTORY), classes_before)


class ProgramResourcesTest(unittest.TestCase):
    def setUp(self):
        self.resources = pe_resources(winrun.BINARY)

    def test_the_icon_holds_every_size_explorer_asks_for(self):
        groups = sorted(key for key in self.resources if key[0] == RT_GROUP_ICON)
        self.assertEqual(len(groups), 1, groups)
        group = self.resources[groups[0]]
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind), (0, 1))
        sizes = []
        for i in range(count):
            width, height, _, _, _, bits, length, icon = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            sizes.append(width or 256)
            self.assertEqual((width, bits), (height, 32))
            image = self.resources[(RT_ICON, icon, groups[0][2])]
            self.assertEqual(len(image), length)
            # The largest is a PNG as the system reads it; the others bitmaps.
            self.assertEqual(image.startswith(b"\x89PNG"), width == 0)
        self.assertEqual(sorted(sizes), ICON_SIZES)

    def test_the_manifest_names_the_systems_long_paths_and_the_current_controls(self):
        manifests = [data for (kind, name, _), data in self.resources.items() if (kind, name) == (RT_MANIFEST, 1)]
        self.assertEqual(len(manifests), 1)
        root = ET.fromstring(manifests[0])
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
              "c": "urn:schemas-microsoft-com:compatibility.v1",
              "ws": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
        self.assertEqual({e.get("Id") for e in root.iterfind("c:compatibility/c:application/c:supportedOS", ns)},
                         SUPPORTED_OS)
        self.assertEqual(root.find("v3:application/v3:windowsSettings/ws:longPathAware", ns).text, "true")
        controls = root.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
        self.assertEqual((controls.get("name"), controls.get("version")),
                         ("Microsoft.Windows.Common-Controls", "6.0.0.0"))
        level = root.find("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel", ns)
        self.assertEqual(level.get("level"), "asInvoker")


if __name__ == "__main__":
    unittest.main()
