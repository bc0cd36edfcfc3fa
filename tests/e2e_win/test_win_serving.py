"""foldweb.exe under Wine gives the same answers as the Linux program for
the same requests: files with their content types, index pages byte for
byte (but for the program's own path and the time in the page's comment),
and nothing outside the served folder, whichever separator a request uses."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import winrun
from winrun import windows_path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import foldweb_run  # noqa: E402
from foldweb_run import Foldweb, exchange, make_tree, parse_response, scratch_site  # noqa: E402

LINUX_BINARY = os.environ.get("FOLDWEB_LINUX_BINARY", "")

SITE = {
    "index.html": "<p>home</p>",
    "B.htm": "b",
    "a.html": "a",
    "Gr\u00fc\u00dfe.html": "gruss",
    "\U0001F600 smile.html": "smile",
    "style.css": "p{}",
    "app.js": "1;",
    "data.json": "{}",
    "notes.txt": "notes",
    "tool.py": "print(1)\n",
    "pic.png": b"\x89PNG\r\n\x1a\n" + bytes(range(256)),
    "clip.mp4": b"\x00\x00\x00\x18ftypmp42",
    "noext": "plain",
    "sub dir": {"page.htm": "page", "deeper": {"x.html": "x"}},
    "Zeta": {},
    "\u00e9t\u00e9": {"\U0001F600.html": "e"},
}

SECRET = "never-served-4711"

# Requests whose answers both programs must give alike.
SAME = [
    "/", "/index.html", "/B.htm", "/style.css", "/app.js", "/data.json", "/notes.txt", "/tool.py", "/pic.png",
    "/clip.mp4", "/noext", "/sub%20dir/", "/sub%20dir/page.htm", "/sub%20dir/deeper/", "/Zeta/",
    "/Gr%C3%BC%C3%9Fe.html", "/%F0%9F%98%80%20smile.html", "/%C3%A9t%C3%A9/", "/%C3%A9t%C3%A9/%F0%9F%98%80.html",
    "/missing.html", "/missing/", "/?q=1", "/index.html?v=2", "/a+b.html",
]

# Requests that try to leave the folder, with either separator.
ESCAPES = [
    "/../secret.txt", "/%2e%2e/secret.txt", "/..%5Csecret.txt", "/%2e%2e%5csecret.txt",
    "/sub%20dir/..%5C..%5Csecret.txt", "/sub%20dir/%5C..%5C..%5Csecret.txt", "/..\\secret.txt",
    "/%5C%5C..%5Csecret.txt", "/C:/windows/win.ini", "/C:%5Cwindows%5Cwin.ini", "/c:%5C..%5Csecret.txt",
    "/Z:%5C{top}%5Csecret.txt", "/%5C%5C.%5CZ:%5C{top}%5Csecret.txt", "/%5C%5C%3F%5CZ:%5C{top}%5Csecret.txt",
    "/secret.txt%00.html", "/%00/../secret.txt",
]


class WinFoldweb(winrun.WinFoldweb):
    """foldweb.exe answering raw requests on its port."""

    def __init__(self, *args):
        super().__init__(*args)
        self.port = int(self.address().rstrip("/").rsplit(":", 1)[1])

    def raw(self, data, timeout=20.0):
        return exchange(self.port, data, timeout)

    def request(self, target, method="GET"):
        """(status, headers, body) of one request on its own connection."""
        return parse_response(self.raw(("%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                                        % (method, target, self.port)).encode("latin-1")))


def comparable(body):
    """The page with the lines that name the program and the moment taken
    out: those are the only lines that differ between two programs."""
    text = body.decode("utf-8")
    text = re.sub(r"\nEXE {10}\t {4}\t[^\n]*", "\nEXE", text)
    text = re.sub(r"\nTime {9}\t {4}\t[^\n]*", "\nTime", text)
    text = re.sub(r"\nPagolinecraft\t[^\n]*", "\nPagolinecraft", text)
    return text


class Site(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-win-site-")
        make_tree(cls.site, SITE)
        with open(os.path.join(cls.top, "secret.txt"), "w") as f:
            f.write(SECRET)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)


class SameAnswersTest(Site):
    def test_every_request_is_answered_as_the_linux_program_answers_it(self):
        if not LINUX_BINARY:
            self.skipTest("FOLDWEB_LINUX_BINARY is not set")
        foldweb_run.BINARY = LINUX_BINARY
        with Foldweb(self.site) as linux, WinFoldweb(windows_path(self.site)) as win:
            for target in SAME:
                generated = False
                for method in ("GET", "HEAD"):
                    with self.subTest(target=target, method=method):
                        ls, lh, lb = linux.get(target, method=method)
                        ws, wh, wb = win.request(target, method=method)
                        self.assertEqual(ws, ls)
                        for header in ("content-type", "cross-origin-resource-policy", "accept-ranges"):
                            self.assertEqual(wh.get(header), lh.get(header), header)
                        if method == "GET":
                            generated = lb.startswith(b"<html")
                        if generated:
                            # The program's own path in the page differs in length.
                            self.assertEqual(comparable(wb), comparable(lb))
                        else:
                            self.assertEqual(wh.get("content-length"), lh.get("content-length"))
                            self.assertEqual(wb, lb)

    def test_content_types_come_from_the_extension(self):
        with WinFoldweb(windows_path(self.site)) as win:
            for target, kind in [("/index.html", "text/html"), ("/style.css", "text/css"),
                                 ("/pic.png", "image/png"), ("/clip.mp4", "video/mp4"),
                                 ("/notes.txt", "text/plain"), ("/tool.py", "text/plain; charset=utf-8")]:
                with self.subTest(target=target):
                    status, headers, body = win.request(target)
                    self.assertEqual(status, 200)
                    self.assertEqual(headers.get("content-type"), kind)
                    with open(os.path.join(self.site, target[1:]), "rb") as f:
                        self.assertEqual(body, f.read())

    def test_the_index_links_names_beyond_the_basic_plane_whole(self):
        with WinFoldweb(windows_path(self.site)) as win:
            status, _, body = win.request("/")
            self.assertEqual(status, 200)
            page = body.decode("utf-8")
            self.assertIn('href="%F0%9F%98%80%20smile.html"', page)
            self.assertIn("\U0001F600 smile.html</a>", page)
            self.assertIn('href="%C3%A9t%C3%A9/"', page)
            self.assertNotIn("\ufffd", page)


class EscapeTest(Site):
    def test_no_request_reaches_beyond_the_folder(self):
        top = windows_path(self.top)[3:].replace("\\", "%5C")
        with WinFoldweb(windows_path(self.site)) as win:
            for target in ESCAPES:
                target = target.format(top=top)
                with self.subTest(target=target):
                    data = win.raw(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                                    % (target, win.port)).encode("latin-1"))
                    self.assertTrue(data.startswith(b"HTTP/1.1 "), data[:80])
                    self.assertNotIn(SECRET.encode(), data)
                    self.assertNotIn(b"[fonts]", data)  # win.ini
            # Still serving.
            self.assertEqual(win.request("/index.html")[0], 200)


class WindowsNamesTest(Site):
    """Names the system reads otherwise than they are written: trailing dots
    and spaces are dropped when a file is opened, ':' starts a stream's name,
    and letter case is ignored."""

    def index_page_of_top(self, win, target):
        status, headers, body = win.request(target)
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("content-type"), "text/html")
        self.assertTrue(body.startswith(b"<html"), body[:80])
        self.assertIn(b'href="sub%20dir/"', body)
        return body

    def test_a_name_ending_in_a_dot_or_a_space_names_no_file(self):
        with WinFoldweb(windows_path(self.site)) as win:
            for target in ["/index.html.", "/index.html%20", "/index.html.%20.", "/notes.txt..",
                           "/sub%20dir./page.htm", "/sub%20dir%20/", "/sub%20dir./deeper/", "/.%20/index.html"]:
                with self.subTest(target=target):
                    self.assertNotIn(b"<p>home</p>", self.index_page_of_top(win, target))
            # Beside them the names as written still serve their files.
            self.assertEqual(win.request("/sub%20dir/page.htm")[2], b"page")

    def test_a_name_that_is_a_climb_once_its_dots_and_spaces_go_is_refused(self):
        with WinFoldweb(windows_path(self.site)) as win:
            for target in ["/...", "/..%20", "/...%20/secret.txt", "/..%20./secret.txt", "/sub%20dir/....%5Csecret.txt",
                           "/sub%20dir/..%20%20/..%20/secret.txt", "/index.html./..."]:
                with self.subTest(target=target):
                    status, _, body = win.request(target)
                    self.assertEqual(status, 403)
                    self.assertNotIn(SECRET.encode(), body)

    def test_a_stream_of_a_file_is_refused(self):
        with open(os.path.join(self.site, "notes.txt"), "rb") as f:
            notes = f.read()
        with WinFoldweb(windows_path(self.site)) as win:
            for target in ["/index.html::$DATA", "/notes.txt:Zone.Identifier", "/notes.txt%3AZone.Identifier",
                           "/notes.txt%3a%3a$DATA", "/sub%20dir:/page.htm", "/C:/windows/win.ini"]:
                with self.subTest(target=target):
                    status, _, body = win.request(target)
                    self.assertEqual(status, 403)
                    self.assertNotIn(notes, body)
                    self.assertNotIn(b"<p>home</p>", body)
            # A ':' in the query is no part of a name.
            self.assertEqual(win.request("/notes.txt?at=12:00")[2], notes)

    def test_letter_case_is_ignored_as_the_system_ignores_it(self):
        with WinFoldweb(windows_path(self.site)) as win:
            for target, body in [("/INDEX.HTML", b"<p>home</p>"), ("/Sub%20Dir/PAGE.HTM", b"page")]:
                with self.subTest(target=target):
                    status, headers, got = win.request(target)
                    self.assertEqual(status, 200)
                    self.assertEqual(headers.get("content-type"), "text/html")
                    self.assertEqual(got, body)


class LinksOutTest(unittest.TestCase):
    """A link out of the served folder is not followed on Windows. Wine
    cannot make Windows links (its CreateSymbolicLinkW does nothing), but a
    Unix symbolic link under Z: opens as what it points to, and the final
    path of what was opened names that place: the same check, the same
    answers. Wine marks only a linked folder as a reparse point, so the
    index page leaves out such folders; a linked file is refused when
    asked for, but still listed."""

    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-win-links-")
        make_tree(cls.top, {"secret.txt": SECRET, "outside": {"x.html": SECRET}})
        make_tree(cls.site, {"index.html": "<p>home</p>", "sub": {"page.html": "page"}})
        for name, target in [("leak.txt", "secret.txt"), ("updir", "outside"), ("in.html", "site/index.html"),
                             ("insub", "site/sub")]:
            os.symlink(os.path.join(cls.top, target), os.path.join(cls.site, name))
        cls.alias = os.path.join(cls.top, "alias")
        os.symlink(cls.site, cls.alias)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def test_links_out_are_refused_and_links_inside_followed(self):
        for served in (self.site, self.alias):
            with WinFoldweb(windows_path(served)) as win:
                for target, status, body in [("/leak.txt", 403, None), ("/updir/", 403, None),
                                             ("/updir/x.html", 403, None), ("/in.html", 200, b"<p>home</p>"),
                                             ("/insub/page.html", 200, b"page"), ("/index.html", 200, b"<p>home</p>")]:
                    with self.subTest(served=served, target=target):
                        got_status, _, got = win.request(target)
                        self.assertEqual(got_status, status, got[:80])
                        self.assertNotIn(SECRET.encode(), got)
                        if body is not None:
                            self.assertEqual(got, body)
                status, _, page = win.request("/")
                self.assertEqual(status, 200)
                self.assertNotIn(b'href="updir/"', page)
                self.assertIn(b'href="insub/"', page)
                self.assertIn(b'href="in.html"', page)


class WorkingFolderTest(Site):
    def test_pages_are_kept_in_a_dated_folder_under_the_windows_temporary_folder(self):
        with WinFoldweb(windows_path(self.site)) as win:
            bodies = [win.request("/")[2], win.request("/sub%20dir/")[2]]
            product = os.path.join(win.tmpdir, "Vantre.tmp", "foldweb")
            days = os.listdir(product)
            self.assertEqual(days, [time.strftime("%Y%m%d")])
            for n, body in enumerate(bodies, 1):
                with self.subTest(page=n):
                    page = os.path.join(product, days[0], "%d_%04d.htm" % (win.port, n))
                    with open(page, "rb") as f:
                        self.assertEqual(f.read(), body)
            # Every request is on the console, the page's path with the
            # system's own separator.
            win.out.wait_for(lambda l: l.endswith("\\sub dir\\"))
            self.assertEqual(win.stop(), 0)

    def test_working_folders_of_another_user_are_not_used(self):
        """A `Vantre.tmp` another user made first is not written into, by its
        owner (Wine gives a folder of another Unix user a SID that is not
        this user's): the pages go to the fallback below the shared
        documents folder. When that is the other user's too, no page is kept
        anywhere; every page is still answered whole, and one line says so."""
        if os.geteuid() != 0:
            self.skipTest("handing a folder to another user needs root")
        documents = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "Public", "Documents")
        fallback = os.path.join(documents, "Temp", "Temp", "Vantre.tmp")
        made = not os.path.exists(fallback)
        os.makedirs(fallback, exist_ok=True)
        owner = os.stat(fallback)
        self.addCleanup(lambda: shutil.rmtree(fallback) if made else os.chown(fallback, owner.st_uid, owner.st_gid))

        def files_in(folder):
            return [os.path.join(d, n) for d, _, names in os.walk(folder) for n in names]

        for theirs in ([], [fallback]):
            with self.subTest(fallback_theirs=bool(theirs)), WinFoldweb(windows_path(self.site)) as win:
                suite = os.path.join(win.tmpdir, "Vantre.tmp")
                os.makedirs(os.path.join(suite, "foldweb"))
                for folder in [suite, os.path.join(suite, "foldweb")] + theirs:
                    os.chmod(folder, 0o777)
                    os.chown(folder, 65534, 65534)
                before = set(files_in(fallback))
                bodies = [win.request("/")[2], win.request("/sub%20dir/")[2]]
                for body in bodies:
                    self.assertTrue(body.startswith(b"<html") and body.endswith(b"</html>"), body[-80:])
                self.assertEqual(files_in(suite), [])
                kept = sorted(set(files_in(fallback)) - before)
                if theirs:
                    self.assertEqual(kept, [])
                    win.err.wait_for(lambda l: l.startswith("foldweb: no working folder is yours alone"))
                else:
                    self.assertEqual([os.path.basename(p) for p in kept],
                                     ["%d_%04d.htm" % (win.port, n) for n in (1, 2)])
                    for page, body in zip(kept, bodies):
                        with open(page, "rb") as f:
                            self.assertEqual(f.read(), body)


HOLD_FILE = os.path.join(os.path.dirname(os.path.dirname(winrun.BINARY or ".")), "tests", "foldweb_hold_file.exe")


class HeldPageTest(Site):
    """A page file another program holds open without sharing it is waited
    for; held beyond the wait, the browser gets the page all the same."""

    def hold(self, path, ms):
        holder = subprocess.Popen([winrun.WINE64, HOLD_FILE, windows_path(path), str(ms)],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait, 30)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        holder.stdout.close()
        return holder

    def test_the_page_file_is_waited_for_and_the_page_served_either_way(self):
        if not os.path.exists(HOLD_FILE):
            self.skipTest("no " + HOLD_FILE)
        for ms, kept in [(1000, True), (6000, False)]:
            with self.subTest(held_ms=ms), WinFoldweb(windows_path(self.site)) as win:
                folder = os.path.join(win.tmpdir, "Vantre.tmp", "foldweb", time.strftime("%Y%m%d"))
                os.makedirs(folder, exist_ok=True)
                page = os.path.join(folder, "%d_0001.htm" % win.port)
                holder = self.hold(page, ms)
                status, headers, body = win.request("/")
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("content-type"), "text/html")
                self.assertIn(b'href="index.html"', body)
                holder.wait(30)
                with open(page, "rb") as f:
                    self.assertEqual(f.read() == body, kept)
                if not kept:
                    win.err.wait_for(lambda l: "cannot write the page file" in l)


if __name__ == "__main__":
    unittest.main()
