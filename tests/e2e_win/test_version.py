"""The version record in foldweb.exe, read by the program itself."""
import datetime
import glob
import os
import re
import shutil
import tempfile
import unittest

import winrun
from winrun import WinFoldweb, wine, windows_path


class VersionTest(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="foldweb-e2e-win-version-")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.renamed = os.path.join(self.top, "viewer.exe")
        shutil.copy(winrun.BINARY, self.renamed)

    def test_the_program_and_a_renamed_copy_tell_the_same_version(self):
        lines = []
        for program in (winrun.BINARY, self.renamed):
            with self.subTest(program):
                status, out, err = wine(program, "--version")
                self.assertEqual(status, 0, err)
                self.assertRegex(out, r"\Afoldweb \d+\.\d+\.\d+\r?\n\Z")
                lines.append(out)
        self.assertEqual(lines[0], lines[1])

    def test_a_renamed_copy_writes_its_pages_under_the_original_name(self):
        site = os.path.join(self.top, "site")
        os.makedirs(site)
        with WinFoldweb(windows_path(site), program=self.renamed) as s:
            port = int(re.fullmatch(r"http://127\.0\.0\.1:(\d+)/", s.address()).group(1))
            self.assertEqual(s.get("/")[0], 200)
            day = datetime.date.today().strftime("%Y%m%d")
            pages = glob.glob(os.path.join(s.tmpdir, "Vantre.tmp", "*", "*", "%d_*.htm" % port))
            self.assertEqual([os.path.relpath(p, s.tmpdir) for p in pages],
                             [os.path.join("Vantre.tmp", "foldweb", day, "%d_0001.htm" % port)])


if __name__ == "__main__":
    unittest.main()
