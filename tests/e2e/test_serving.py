"""The serving spine end to end: start-up, the road of a request, content
types, the index answer, and the requests that must not get through."""
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

from foldweb_run import Foldweb, make_tree, parse_response, scratch_folder, scratch_site

TREE = {
    "Photo.JPG": b"\xff\xd8jpeg",
    "doc.HTML": "<p>doc</p>",
    "style.css": "p{}",
    "app.js": "export {}",
    "README": "read me",
    "a b.html": "space",
    "a+b.html": "plus",
    "c++.html": "cpp",
    "what?.txt": "question",
    "what?.html": "<p>question</p>",
    "tool.py": "print('h\u00e9')\n",
    "NOTES.MD": "# notes",
    "page.xhtml": "<html/>",
    "clip.mp4": b"\x00\x00\x00\x18ftypmp42",
    "song.ogg": b"OggS",
    "data.json": "{}",
    "mod.wasm": b"\x00asm",
    "font.woff2": b"wOF2",
    "sub": {"page one.html": "<p>one</p>"},
}


class ServingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-site-")
        make_tree(cls.site, TREE)
        # A sibling the requests must never reach.
        make_tree(cls.top, {"secret.txt": "secret", "site2": {"x.html": "sibling"}})
        cls.server = Foldweb(cls.site + "/")

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.top, ignore_errors=True)

    def test_start_up(self):
        s = self.server
        self.assertTrue(50000 <= s.port <= 58191)
        self.assertEqual(s.out.lines[0], "http://127.0.0.1:%d/" % s.port)
        # The served folder loses its trailing separator.
        self.assertEqual(s.err.wait_count(1)[0], self.site)
        self.assertEqual(s.wait_opened(), ["http://127.0.0.1:%d/" % s.port])

    def test_files_and_content_types(self):
        cases = [
            ("/Photo.JPG", "image/jpeg", TREE["Photo.JPG"]),
            ("/doc.HTML", "text/html", b"<p>doc</p>"),
            ("/style.css", "text/css", b"p{}"),
            ("/app.js", "text/javascript", b"export {}"),
            ("/README", "application/octet-stream", b"read me"),
            ("/sub/page%20one.html", "text/html", b"<p>one</p>"),
            ("/a+b.html", "text/html", b"plus"),            # + is no space in a path
            ("/c++.html", "text/html", b"cpp"),
            ("/a%2Bb.html", "text/html", b"plus"),
            ("/a%20b.html", "text/html", b"space"),
            # The query is the page's: the path names the file.
            ("/style.css?v=2", "text/css", b"p{}"),
            ("/app.js?v=1.2&x=%2F..", "text/javascript", b"export {}"),
            ("/sub/page%20one.html?q=a+b#x", "text/html", b"<p>one</p>"),
            # A '?' in a name is the name's own: its extension still counts.
            ("/what%3F.txt", "text/plain", b"question"),
            ("/what%3F.html", "text/html", b"<p>question</p>"),
            ("/what%3F.html?q=1", "text/html", b"<p>question</p>"),
            # Sources and text files show as text instead of downloading.
            ("/tool.py", "text/plain; charset=utf-8", "print('h\u00e9')\n".encode()),
            ("/NOTES.MD", "text/plain; charset=utf-8", b"# notes"),
            ("/page.xhtml", "application/xhtml+xml", b"<html/>"),
            ("/clip.mp4", "video/mp4", TREE["clip.mp4"]),
            ("/song.ogg", "audio/ogg", b"OggS"),
            ("/data.json", "application/json", b"{}"),
            ("/mod.wasm", "application/wasm", b"\x00asm"),
            ("/font.woff2", "font/woff2", b"wOF2"),
            ("/sub%2Fpage%20one.html", "text/html", b"<p>one</p>"),
            ("http://127.0.0.1:%d/README" % self.server.port, "application/octet-stream", b"read me"),
        ]
        for target, ctype, body in cases:
            with self.subTest(target=target):
                status, headers, got = self.server.get(target)
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("content-type"), ctype)
                self.assertEqual(headers.get("content-length"), str(len(body)))
                self.assertEqual(got, body)

    def test_console_lines_of_a_request(self):
        # The raw URL as it came, query and all; the local path without it.
        for raw, local in [("/sub/page%20one.html", "/sub/page one.html"),
                           ("/sub/page%20one.html?v=3&q=a+b", "/sub/page one.html")]:
            with self.subTest(raw=raw):
                self.server.get(raw)
                line = self.server.out.wait_for(lambda l, raw=raw: l == raw)
                i = self.server.out.lines.index(line)
                self.assertEqual(self.server.out.lines[i + 1], self.site + local)

    def test_index_answers(self):
        # Everything that names no regular file is answered with an index page
        # (a folder without its '/' and the root's favicon.ico but for:
        # test_folder_address).
        for target in ["/", "/sub/", "/nosuch.txt", "/sub/favicon.ico",
                       "/doc.HTML%3Fv=2", "/doc.HTML%00", "/gone/deeper/", "/?v=2", "/sub/?q=x"]:
            with self.subTest(target=target):
                status, headers, body = self.server.get(target)
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("content-type"), "text/html")
                self.assertTrue(body.startswith(b"<html"), body[:80])

    def kept_pages(self):
        folder = os.path.join(self.server.tmpdir, "Vantre.tmp", "foldweb")
        pages = []
        for d in os.listdir(folder) if os.path.isdir(folder) else []:
            pages += [os.path.join(folder, d, p) for p in os.listdir(os.path.join(folder, d))]
        return pages

    def test_index_page_is_kept_on_disk(self):
        status, _, body = self.server.get("/")
        self.assertEqual(status, 200)
        day = time.strftime("%Y%m%d")
        pages = self.kept_pages()
        prefix = "%d_" % self.server.port
        self.assertTrue(all(os.path.basename(p).startswith(prefix) and p.endswith(".htm") for p in pages))
        with open(max(pages), "rb") as f:
            self.assertEqual(f.read(), body)
        self.assertTrue(any(day in p for p in pages))

    def test_a_large_index_page_goes_out_whole_from_its_kept_copy(self):
        # Larger than what is sent along with the header, the page is sent
        # from its file, yet as a made page: whole, never in parts.
        many = os.path.join(self.site, "many")
        make_tree(self.site, {"many": {"page-%04d-%s.html" % (i, "x" * 100): "p" for i in range(600)}})
        self.addCleanup(shutil.rmtree, many, True)
        for method in ("GET", "HEAD"):
            with self.subTest(method=method):
                request = ("%s /many/ HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nRange: bytes=0-9\r\n"
                           "Connection: close\r\n\r\n" % (method, self.server.port))
                status, headers, body = parse_response(self.server.raw(request.encode()))
                self.assertEqual((status, headers.get("content-type")), (200, "text/html"))
                self.assertNotIn("accept-ranges", headers)
                self.assertNotIn("content-range", headers)
                with open(max(self.kept_pages()), "rb") as f:
                    kept = f.read()
                self.assertGreater(len(kept), 128 * 1024)
                self.assertEqual(int(headers["content-length"]), len(kept))
                self.assertEqual(body, kept if method == "GET" else b"")
                self.assertTrue(kept.endswith(b"</html>") and kept.count(b"<br\t/>") == 600)

    def test_requests_that_climb_out_are_refused(self):
        for target in ["/../secret.txt", "/%2e%2e/secret.txt", "/sub/..%2F..%2Fsecret.txt",
                       "/..%5Csecret.txt", "/sub/%2E%2E", "/..", "/..%00", "/.%2e/site2/x.html",
                       "/sub/../../secret.txt"]:
            with self.subTest(target=target):
                status, _, body = self.server.get(target)
                self.assertEqual(status, 403)
                self.assertNotIn(b"secret", body.replace(b"403", b""))
        # A target that does not begin with '/' would name a sibling folder.
        status, _, body = parse_response(self.server.raw(
            b"GET 2/x.html HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % self.server.port))
        self.assertIn(status, (400, 403))
        self.assertNotIn(b"sibling", body)

    def test_double_encoding_is_decoded_once(self):
        # %252e is a literal "%2e" in the name: no file, an index answer.
        status, headers, _ = self.server.get("/%252e%252e/secret.txt")
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("content-type"), "text/html")

    def test_foreign_host_is_refused(self):
        for host in ["evil.example.org", "127.0.0.1:1", "localhost.evil.example.org:%d" % self.server.port]:
            with self.subTest(host=host):
                status, _, _ = self.server.get("/README", host=host)
                self.assertEqual(status, 400)
        status, _, body = self.server.get("/README", host="localhost:%d" % self.server.port)
        self.assertEqual((status, body), (200, b"read me"))

    def test_control_characters_never_reach_the_console(self):
        self.server.get("/%1b[31mred%07")
        line = self.server.out.wait_for(lambda l: "red" in l and l.startswith(self.site))
        self.assertNotIn("\x1b", line)
        self.assertIn("\\x1b[31mred\\x07", line)
        self.assertFalse(any("\x1b" in l for l in self.server.out.lines))

    def test_head_has_headers_and_no_body(self):
        data = self.server.raw(b"HEAD /README HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                               % self.server.port)
        status, headers, body = parse_response(data)
        self.assertEqual((status, headers.get("content-length"), body), (200, "7", b""))


    def test_a_file_the_browser_holds_is_not_sent_again(self):
        # A file answer can be revalidated; an index page is never kept by
        # the browser, and a revalidation writes no page.
        status, headers, body = self.server.get("/README")
        self.assertEqual((status, body), (200, b"read me"))
        self.assertEqual(headers.get("cache-control"), "no-cache")
        self.assertIn("last-modified", headers)
        self.assertIn("date", headers)
        pages = self.kept_pages()
        for conditions in ["If-None-Match: %s" % headers["etag"],
                           "If-Modified-Since: %s" % headers["last-modified"]]:
            with self.subTest(conditions=conditions):
                data = self.server.raw(b"GET /README HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n"
                                       b"Connection: close\r\n\r\n" % (self.server.port, conditions.encode()))
                status, again, body = parse_response(data)
                self.assertEqual((status, body, again.get("etag")), (304, b"", headers["etag"]))
        self.assertEqual(self.kept_pages(), pages)
        status, headers, _ = self.server.get("/sub/")
        self.assertEqual((status, headers.get("cache-control")), (200, "no-store"))
        self.assertNotIn("etag", headers)
        self.assertIn("date", headers)


class SpecialFilesTest(unittest.TestCase):
    def setUp(self):
        self.site = scratch_folder("foldweb-site-")
        self.addCleanup(shutil.rmtree, self.site, True)

    def test_fifo_gets_the_index_answer_and_does_not_block(self):
        os.mkfifo(os.path.join(self.site, "pipe.html"))
        make_tree(self.site, {"after.txt": "after"})
        with Foldweb(self.site) as s:
            status, headers, _ = s.get("/pipe.html", timeout=5)
            self.assertEqual((status, headers.get("content-type")), (200, "text/html"))
            self.assertEqual(s.get("/after.txt", timeout=5)[2], b"after")

    def test_file_that_cannot_be_opened_is_403_and_the_loop_goes_on(self):
        make_tree(self.site, {"locked.txt": "locked", "open.txt": "open"})
        os.chmod(os.path.join(self.site, "locked.txt"), 0)
        # Permission bits do not stop root, so run the server as nobody then.
        wrapper = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()
        with Foldweb(self.site, wrapper=wrapper) as s:
            self.assertEqual(s.get("/locked.txt")[0], 403)
            self.assertEqual(s.get("/open.txt")[2], b"open")


class StartUpTest(unittest.TestCase):
    def setUp(self):
        self.site = scratch_folder("foldweb-site-")
        self.addCleanup(shutil.rmtree, self.site, True)
        make_tree(self.site, {"index.html": "home", "sub": {}})

    def test_arguments_name_the_served_folder(self):
        cases = [
            ([self.site], self.site),
            ([self.site + "/"], self.site),
            ([os.path.join(self.site, "index.html")], self.site),
            ([os.path.join(self.site, "nosuch")], self.site),
            ([os.path.join(self.site, "sub"), self.site], os.path.join(self.site, "sub")),
        ]
        for args, served in cases:
            with self.subTest(args=args), Foldweb(*args) as s:
                self.assertEqual(s.err.wait_count(1)[0], served)

    def test_relative_argument_is_taken_against_the_current_folder(self):
        for arg, served in [("nosuch", self.site), ("sub", os.path.join(self.site, "sub")), (".", self.site)]:
            with self.subTest(arg=arg), Foldweb(arg, cwd=self.site) as s:
                self.assertEqual(s.err.wait_count(1)[0], served)
                if arg != "sub":
                    self.assertEqual(s.get("/index.html")[2], b"home")

    def test_a_backslash_in_the_name_refuses_to_start(self):
        # "we" exists too: taking the backslash for a separator would serve it.
        make_tree(self.site, {"we\\ird": {"in.html": "weird"}, "we": {"ird": {}, "other.html": "other"}})
        named = os.path.join(self.site, "we\\ird")
        for args, cwd in [([named], None), ([named + "/in.html"], None), (["we\\ird"], self.site)]:
            with self.subTest(args=args):
                run = Foldweb(*args, cwd=cwd, wait_listening=False)
                try:
                    code = run.proc.wait(10)
                finally:
                    run.__exit__()
                self.assertEqual(code, 1)
                self.assertEqual(run.out.lines, [])
                shown = named if cwd else args[0]
                self.assertEqual(run.err.lines, ["foldweb: cannot serve %s: a name holding a backslash is not "
                                                 "supported" % shown])
                self.assertEqual(run.opened(), [])

    def test_no_opener_does_not_stop_serving(self):
        with Foldweb(self.site, opener_status=None, env={"PATH": "/nonexistent"}) as s:
            self.assertEqual(s.get("/index.html")[2], b"home")

    def test_the_served_folder_comes_before_the_address_and_how_to_stop_after_it(self):
        # Both streams into one, as a terminal shows them.
        with Foldweb(self.site, wrapper=("sh", "-c", 'exec "$@" 2>&1', "sh")) as s:
            self.assertEqual(s.out.wait_count(3)[:3], [self.site, "http://127.0.0.1:%d/" % s.port,
                                                       "Press Ctrl+C to stop foldweb."])


FIRST_PORT, LAST_PORT = 50000, 58191


class HeldPorts:
    """Listens on every port of foldweb's range but `free` (none when None),
    as other programs on the machine might; released on exit. `unheld` are
    the ports some other socket held: a connection of a test running beside
    this one may let such a port go while foldweb looks for one."""

    def __init__(self, free=None):
        import resource
        self.limits = resource.getrlimit(resource.RLIMIT_NOFILE)
        soft, hard = self.limits
        need = LAST_PORT - FIRST_PORT + 512
        if hard != resource.RLIM_INFINITY and hard < need:
            raise unittest.SkipTest("needs %d open files; the hard limit is %d" % (need, hard))
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, need), hard))
        self.held = []
        self.unheld = set(range(FIRST_PORT, LAST_PORT + 1)) - {free}
        # Connections end within moments; a port that stays unheld is one
        # another program listens on, taken all the same.
        deadline = time.monotonic() + 3
        while self.unheld and time.monotonic() < deadline:
            for port in sorted(self.unheld):
                s = socket.socket()
                # As foldweb does: a port whose old connections wait out
                # their TIME_WAIT can still be listened on.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                try:
                    s.bind(("127.0.0.1", port))
                    s.listen(1)
                    self.held.append(s)
                    self.unheld.discard(port)
                except OSError:
                    s.close()
            time.sleep(0.05)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        import resource
        for s in self.held:
            s.close()
        resource.setrlimit(resource.RLIMIT_NOFILE, self.limits)


class PortTest(unittest.TestCase):
    """The port comes from the clock and lies in the range the system takes
    outgoing ports from: a taken one is passed over, and the browser is sent
    only to the port foldweb listens on."""

    def setUp(self):
        self.site = scratch_folder("foldweb-site-")
        self.addCleanup(shutil.rmtree, self.site, True)
        make_tree(self.site, {"index.html": "home"})

    def free_port(self):
        """A port of the range nobody listens on, the lowest one first, so
        that reaching it almost always wraps from 58191 to 50000."""
        for port in range(FIRST_PORT, LAST_PORT + 1):
            with socket.socket() as s:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                try:
                    s.bind(("127.0.0.1", port))
                    return port
                except OSError:
                    pass
        self.skipTest("no free port in the range")

    def test_taken_ports_are_passed_over_through_the_whole_range(self):
        free = self.free_port()
        with HeldPorts(free=free) as held, Foldweb(self.site) as s:
            if s.port in held.unheld:
                self.skipTest("port %d came free while the test ran" % s.port)
            self.assertEqual(s.port, free)
            self.assertEqual(s.out.lines[0], "http://127.0.0.1:%d/" % free)
            self.assertEqual(s.get("/index.html")[2], b"home")
            self.assertEqual(s.wait_opened(), ["http://127.0.0.1:%d/" % free])

    def test_every_port_taken_ends_with_status_1_and_no_browser(self):
        with HeldPorts() as held:
            run = Foldweb(self.site, wait_listening=False)
            try:
                code = run.proc.wait(20)
            except subprocess.TimeoutExpired:
                port = int(run.out.wait_for(lambda l: l.startswith("http://")).rsplit(":", 1)[1].strip("/"))
                if port in held.unheld:
                    self.skipTest("port %d came free while the test ran" % port)
                raise
            finally:
                run.__exit__()
        self.assertEqual(code, 1)
        self.assertEqual(run.out.lines, [])
        self.assertEqual(run.err.lines, [self.site, "foldweb: cannot listen on 127.0.0.1: "
                                         "every port from 50000 to 58191 is in use"])
        self.assertEqual(run.opened(), [])

    def test_two_started_at_once_serve_each_its_own_folder(self):
        other = scratch_folder("foldweb-site-")
        self.addCleanup(shutil.rmtree, other, True)
        make_tree(other, {"index.html": "other"})
        for attempt in range(5):
            with self.subTest(attempt=attempt):
                a = Foldweb(self.site, wait_listening=False)
                b = Foldweb(other, wait_listening=False)
                with a, b:
                    a._wait_listening()
                    b._wait_listening()
                    self.assertNotEqual(a.port, b.port)
                    self.assertEqual(a.get("/index.html")[2], b"home")
                    self.assertEqual(b.get("/index.html")[2], b"other")
                    self.assertEqual(a.wait_opened(), ["http://127.0.0.1:%d/" % a.port])
                    self.assertEqual(b.wait_opened(), ["http://127.0.0.1:%d/" % b.port])

    def test_an_opener_that_fetches_at_once_is_answered(self):
        # What a browser that is already running does with the address.
        fetcher = scratch_folder("foldweb-opener-")
        self.addCleanup(shutil.rmtree, fetcher, True)
        record = os.path.join(fetcher, "fetched.txt")
        with open(os.path.join(fetcher, "xdg-open"), "w") as f:
            f.write("#!%s\nimport sys, urllib.request\n"
                    "body = urllib.request.urlopen(sys.argv[1] + 'index.html', timeout=5).read()\n"
                    "open(%r, 'wb').write(body)\n" % (sys.executable, record))
        os.chmod(os.path.join(fetcher, "xdg-open"), 0o755)
        with Foldweb(self.site, opener_status=None, env={"PATH": fetcher + ":" + os.environ["PATH"]}):
            deadline = time.monotonic() + 15
            while not os.path.exists(record) and time.monotonic() < deadline:
                time.sleep(0.05)
            with open(record, "rb") as f:
                self.assertEqual(f.read(), b"home")


if __name__ == "__main__":
    unittest.main()
