"""A folder asked for without its closing '/' is sent on to its own address,
so its page's links resolve inside it; and a tab's /favicon.ico gets
foldweb's own icon when the folder has none. Neither answer writes a page
file."""
import glob
import os
import shutil
import time
import unittest

from chromium import BrowserCase
from foldweb_run import Foldweb, make_tree, scratch_site

TREE = {
    "index.html": "<p>home</p>",
    "sub": {"page.html": '<p id="m">in sub</p>', "inner": {}},
    "sub dir": {"x.html": "x"},
    # Reached by a target beginning "//": must stay on this server.
    "evil.example": {"sub": {"y.html": "y"}},
    "file.html": "<p>file</p>",
}


def page_files(server):
    return sorted(glob.glob(os.path.join(server.tmpdir, "Vantre.tmp", "foldweb", "*", "*.htm")))


def is_icon(body):
    """An .ico file (reserved 0, type 1) holding at least one image."""
    return len(body) > 6 and body[:4] == b"\x00\x00\x01\x00" and body[4] + 256 * body[5] >= 1


class FolderAddressTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-slash-")
        make_tree(cls.site, TREE)
        make_tree(cls.top, {"secret": {"s.html": "secret"}})
        os.chmod(os.path.join(cls.top, "secret"), 0o700)  # not for every local user
        os.symlink(os.path.join(cls.top, "secret"), os.path.join(cls.site, "away"))
        cls.server = Foldweb(cls.site)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.top, ignore_errors=True)

    def test_a_folder_without_its_slash_moves_to_its_own_address(self):
        s = self.server
        before = page_files(s)
        cases = [
            ("/sub", "/sub/"),
            ("/sub?q=1", "/sub/?q=1"),
            ("/sub/inner", "/sub/inner/"),
            ("/sub%20dir", "/sub%20dir/"),  # kept as sent
            ("/s%75b", "/s%75b/"),
            ("//evil.example/sub", "/evil.example/sub/"),  # never "//host": another site to a browser
            ("///evil.example/sub?x", "/evil.example/sub/?x"),
        ]
        for target, location in cases:
            for method in ("GET", "HEAD"):
                with self.subTest(target=target, method=method):
                    status, headers, body = s.get(target, method=method)
                    self.assertEqual(status, 301)
                    self.assertEqual(headers.get("location"), location)
                    if method == "HEAD":
                        self.assertEqual(body, b"")
        self.assertEqual(page_files(s), before)
        # Where the browser is sent lists the folder.
        for target, location in cases:
            with self.subTest(location=location):
                status, headers, body = s.get(location)
                self.assertEqual((status, headers.get("content-type")), (200, "text/html"))
                self.assertNotIn("location", headers)

    def test_other_answers_stay_as_they_were(self):
        s = self.server
        cases = [
            ("/sub/", 200, b"<html"),
            ("/", 200, b"<html"),
            ("/file.html", 200, b"<p>file</p>"),
            ("/missing", 200, b"<html"),  # a name that does not exist gets the root's page
            ("/sub/missing", 200, b"<html"),
            ("/away", 403, b"403"),  # a link out of the folder is refused, not sent on
            ("/away/", 403, b"403"),
        ]
        for target, status, start in cases:
            with self.subTest(target=target):
                got, headers, body = s.get(target)
                self.assertEqual(got, status)
                self.assertNotIn("location", headers)
                self.assertTrue(body.startswith(start), body[:80])

    def test_the_tab_icon_is_foldwebs_own_when_the_folder_has_none(self):
        s = self.server
        before = page_files(s)
        for target in ("/favicon.ico", "/favicon.ico?v=3"):
            with self.subTest(target=target):
                status, headers, body = s.get(target)
                self.assertEqual(status, 200)
                self.assertTrue(headers.get("content-type", "").startswith("image/"), headers)
                self.assertTrue(is_icon(body), body[:16])
                status, headers, head_body = s.get(target, method="HEAD")
                self.assertEqual((status, head_body), (200, b""))
                self.assertEqual(headers.get("content-length"), str(len(body)))
        # Only the root's icon: anywhere else the name is answered as today.
        status, headers, body = s.get("/sub/favicon.ico")
        self.assertEqual((status, headers.get("content-type")), (200, "text/html"))
        self.assertEqual(len(page_files(s)), len(before) + 1)


class OwnIconTest(unittest.TestCase):
    def test_a_folders_own_icon_is_served(self):
        top, site = scratch_site("foldweb-icon-")
        self.addCleanup(shutil.rmtree, top, True)
        own = b"\x00\x00\x01\x00own icon"
        make_tree(site, {"favicon.ico": own})
        with Foldweb(site) as s:
            status, headers, body = s.get("/favicon.ico")
            self.assertEqual((status, headers.get("content-type"), body), (200, "image/x-icon", own))
            self.assertEqual(page_files(s), [])


class BrowserTest(BrowserCase):
    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-slash-browser-")
        make_tree(cls.site, TREE)
        cls.start()

    def root(self):
        return "http://127.0.0.1:%d/" % self.server.port

    def test_a_folder_without_its_slash_lists_links_that_stay_inside_it(self):
        b = self.browser
        b.open(self.root() + "sub")
        self.assertEqual(b.eval("location.href"), self.root() + "sub/")
        links = b.eval("Array.from(document.links, a => a.textContent)")
        landed = b.click_link(links.index("page.html"))
        self.assertEqual(landed["url"], self.root() + "sub/page.html")
        self.assertEqual(landed["marker"], "in sub")

    def test_the_tab_asks_for_the_icon_and_gets_foldwebs_own(self):
        s = self.server
        b = self.browser
        before = page_files(s)
        b.open(self.root() + "file.html")
        # The browser asks for the icon on its own, after the page loads.
        s.out.wait_for(lambda l: l.startswith("/favicon.ico"), timeout=15)
        # What it was answered with: the icon, read as an image by the page.
        size = b.call("Runtime.evaluate", session=True, awaitPromise=True, returnByValue=True,
                      expression="new Promise(r => { const i = new Image(); i.onload = () => r(i.naturalWidth);"
                                 " i.onerror = () => r(0); i.src = '/favicon.ico'; })")["result"].get("value")
        self.assertIn(size, (16, 32))
        # No page was written for it (the file page needs none either).
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            self.assertEqual(page_files(s), before)
            time.sleep(0.1)


if __name__ == "__main__":
    unittest.main()
