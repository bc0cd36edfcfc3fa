"""The ZIP for those who want no installer: cpack -G ZIP in the Windows
build makes foldweb-VERSION-win64.zip, one folder of that name holding
foldweb.exe, the licence and a README for Windows users, and the program in
it runs and knows its version."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import winrun

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class ZipTest(unittest.TestCase):
    def test_the_zip_holds_the_program_the_readme_and_the_licence_in_one_folder(self):
        build = os.path.dirname(os.path.dirname(os.path.abspath(winrun.BINARY)))
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)
        out = tempfile.mkdtemp(prefix="foldweb-zip-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run(["cpack", "-G", "ZIP", "-B", out], cwd=build, check=True, capture_output=True)
        folder = "foldweb-%s-win64/" % version
        with zipfile.ZipFile(os.path.join(out, folder[:-1] + ".zip")) as z:
            files = sorted(name for name in z.namelist() if not name.endswith("/"))
            self.assertEqual(files, [folder + name for name in ("LICENSE", "README.txt", "foldweb.exe")])
            with open(os.path.join(TOP, "LICENSE"), "rb") as f:
                self.assertEqual(z.read(folder + "LICENSE"), f.read())
            readme = z.read(folder + "README.txt")
            z.extract(folder + "foldweb.exe", out)

        # Text that Notepad shows as lines: every line ends in CRLF, and
        # none is a bare CR either.
        lines = readme.split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertFalse([line for line in lines if b"\n" in line or b"\r" in line])
        text = readme.decode("ascii")
        self.assertIn("foldweb %s" % version, text)
        for heading in ("Quick start", "From Explorer", "What differs from the Linux program"):
            self.assertIn("\r\n%s\r\n" % heading, text)
        # Nothing written for the Linux program only.
        for linux in ("$TMPDIR", "/tmp", "xdg-open", "man foldweb", "SIGTERM"):
            self.assertNotIn(linux, text)

        status, stdout, _ = winrun.wine(os.path.join(out, folder, "foldweb.exe"), "--version")
        self.assertEqual((status, stdout.strip()), (0, "foldweb " + version))


if __name__ == "__main__":
    unittest.main()
