"""foldweb.exe under Wine sends a folder asked for without its closing '/' on
to its own address, whatever the letter case, and answers a tab's
/favicon.ico with its own icon when the folder has none; neither answer
writes a page file."""
import glob
import os
import shutil
import sys
import unittest

from test_win_serving import WinFoldweb
from winrun import windows_path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from foldweb_run import make_tree, scratch_site  # noqa: E402


def page_files(server):
    return sorted(glob.glob(os.path.join(server.tmpdir, "Vantre.tmp", "foldweb", "*", "*.htm")))


class FolderAddressTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-win-slash-")
        make_tree(cls.site, {"sub": {"page.html": "p"}, "sub dir": {}, "evil.example": {"sub": {}},
                             "file.html": "f"})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def test_a_folder_without_its_slash_moves_to_its_own_address(self):
        cases = [
            ("/sub", "/sub/"),
            ("/SUB", "/SUB/"),  # a folder whatever its letter case
            ("/sub?q=1", "/sub/?q=1"),
            ("/sub%20dir", "/sub%20dir/"),
            ("//evil.example/sub", "/evil.example/sub/"),
        ]
        with WinFoldweb(windows_path(self.site)) as win:
            for target, location in cases:
                for method in ("GET", "HEAD"):
                    with self.subTest(target=target, method=method):
                        status, headers, _ = win.request(target, method=method)
                        self.assertEqual((status, headers.get("location")), (301, location))
            self.assertEqual(page_files(win), [])
            status, headers, body = win.request("/sub/")
            self.assertEqual((status, headers.get("content-type")), (200, "text/html"))
            self.assertIn(b'href="page.html"', body)
            # A name that does not exist is answered as ever.
            self.assertEqual(win.request("/missing")[0], 200)

    def test_the_tab_icon_is_foldwebs_own_when_the_folder_has_none(self):
        with WinFoldweb(windows_path(self.site)) as win:
            for target in ("/favicon.ico", "/favicon.ico?v=1"):
                with self.subTest(target=target):
                    status, headers, body = win.request(target)
                    self.assertEqual(status, 200)
                    self.assertTrue(headers.get("content-type", "").startswith("image/"), headers)
                    self.assertEqual(body[:4], b"\x00\x00\x01\x00")
            self.assertEqual(page_files(win), [])

    def test_a_folders_own_icon_is_served(self):
        top, site = scratch_site("foldweb-win-icon-")
        self.addCleanup(shutil.rmtree, top, True)
        make_tree(site, {"favicon.ico": b"own icon"})
        with WinFoldweb(windows_path(site)) as win:
            self.assertEqual(win.request("/favicon.ico")[2], b"own icon")


if __name__ == "__main__":
    unittest.main()
