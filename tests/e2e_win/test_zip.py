"""The release artifact: cpack -G ZIP in the Windows build makes
foldweb-VERSION-win64.zip with foldweb.exe, the README and the licence, and
the program in it runs and knows its version."""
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
    def test_the_zip_holds_the_program_the_readme_and_the_licence(self):
        build = os.path.dirname(os.path.dirname(os.path.abspath(winrun.BINARY)))
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)
        out = tempfile.mkdtemp(prefix="foldweb-zip-")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run(["cpack", "-G", "ZIP", "-B", out], cwd=build, check=True, capture_output=True)
        archive = os.path.join(out, "foldweb-%s-win64.zip" % version)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(sorted(z.namelist()), ["LICENSE", "README.md", "foldweb.exe"])
            for name in ("LICENSE", "README.md"):
                with open(os.path.join(TOP, name), "rb") as f:
                    self.assertEqual(z.read(name), f.read(), name)
            z.extract("foldweb.exe", out)
        status, stdout, _ = winrun.wine(os.path.join(out, "foldweb.exe"), "--version")
        self.assertEqual((status, stdout.strip()), (0, "foldweb " + version))


if __name__ == "__main__":
    unittest.main()
