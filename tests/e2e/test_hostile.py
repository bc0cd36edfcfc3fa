"""Hostile input end to end: requests that try to climb out of the served
folder, NUL and control characters, foreign and missing Host headers,
ambiguous request framing, links planted in the working folders, and names
made of markup, crowds of connections, other sites' pages, a console nobody
reads, and what stands at the names of kept files. Each case says in its
docstring what it proves."""
import glob
import html.parser
import json
import os
import re
import resource
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading
import time
import unittest

from chromium import BINARY as CHROMIUM, Chromium
from foldweb_run import Foldweb, make_tree, parse_response, scratch_folder, scratch_site

# The content of every file outside the served folder: no answer may hold it.
SECRET = b"TOP-SECRET-6b1f0c"
SMUGGLED = b"SMUGGLED-ANSWER-93ad"

def answers(data):
    """The answers in a stream of bytes, as (status, headers, body)."""
    out = []
    while data:
        head, sep, rest = data.partition(b"\r\n\r\n")
        if not sep:
            break
        status, headers, _ = parse_response(head + sep)
        length = int(headers.get("content-length", "0"))
        out.append((status, headers, rest[:length]))
        data = rest[length:]
    return out


class Site(unittest.TestCase):
    """A served folder between files it must never give away."""

    @classmethod
    def make_site(cls):
        cls.top, cls.site = scratch_site("foldweb-hostile-")
        make_tree(cls.top, {"secret.txt": SECRET, "site2": {"x.html": SECRET}})
        make_tree(cls.site, {"inside.txt": b"inside", "smuggled.txt": SMUGGLED,
                             "sub": {"page.html": "<p>page</p>"}})


class HostileRequestsTest(Site):
    @classmethod
    def setUpClass(cls):
        cls.make_site()
        cls.server = Foldweb(cls.site)
        cls.port = cls.server.port
        cls.host = b"Host: 127.0.0.1:%d\r\n" % cls.port
        cls.sentinels = 0

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.top, ignore_errors=True)

    def send(self, data):
        return answers(self.server.raw(data, timeout=5))

    def get(self, target):
        return self.send(b"GET " + target + b" HTTP/1.1\r\n" + self.host + b"Connection: close\r\n\r\n")

    def console_mark(self):
        """How many console lines there are once all that came before is in."""
        HostileRequestsTest.sentinels += 1
        mark = "/sentinel-%d" % self.sentinels
        self.server.get(mark)
        self.server.out.wait_for(lambda l: l == mark)
        return len(self.server.out.lines)

    def console_since(self, mark):
        return self.server.out.lines[mark:self.console_mark()]

    def test_traversal_in_every_spelling_is_refused(self):
        """No spelling of "..", a separator or a dot (plain, percent-encoded,
        double-encoded, backslash, overlong UTF-8, full-width, absolute form)
        reaches a file outside the folder: a spelling that decodes to a ".."
        component is 403, one that does not is just a name inside the folder
        and gets the index page."""
        port = b"%d" % self.port
        cases = [
            (b"/../secret.txt", 403),
            (b"/sub/../../secret.txt", 403),
            (b"/../site2/x.html", 403),
            (b"//../secret.txt", 403),
            (b"/%2e%2e/secret.txt", 403),
            (b"/%2E%2E%2Fsecret.txt", 403),
            (b"/.%2e/secret.txt", 403),
            (b"/sub/..%2f..%2fsecret.txt", 403),
            (b"/..\\secret.txt", 403),
            (b"/..%5Csecret.txt", 403),
            (b"/sub\\..\\..\\secret.txt", 403),
            (b"/%252e%252e/secret.txt", 200),             # decoded once: a name "%2e%2e"
            (b"/%25252e%25252e/secret.txt", 200),
            (b"/%c0%ae%c0%ae/secret.txt", 200),           # overlong UTF-8 is not a dot
            (b"/%c0%ae%c0%ae%c0%afsecret.txt", 200),      # nor an overlong '/'
            (b"/%e0%80%ae%e0%80%ae/secret.txt", 200),
            (b"/\xc0\xae\xc0\xae/secret.txt", 200),       # the same bytes sent raw
            (b"/%ef%bc%8e%ef%bc%8e/secret.txt", 200),     # full-width full stops
            (b"/..;/secret.txt", 200),
            (b"http://127.0.0.1:" + port + b"/../secret.txt", 403),
            (b"http://127.0.0.1:" + port + b"/%2e%2e/site2/x.html", 403),
        ]
        for target, status in cases:
            with self.subTest(target=target):
                got = self.get(target)
                self.assertEqual(len(got), 1)
                self.assertEqual(got[0][0], status)
                self.assertNotIn(SECRET, got[0][2])
                if status == 200:
                    self.assertEqual(got[0][1].get("content-type"), "text/html")
                    self.assertTrue(got[0][2].startswith(b"<html"))

    def test_nul_and_control_characters(self):
        """A raw NUL or control character in the request is refused by the
        listener; an encoded NUL names no file (it never cuts a name short,
        so "inside.txt%00.html" is not inside.txt) and cannot hide a "..";
        an encoded line break neither adds a header to the answer nor starts
        a line of its own on the console."""
        for target in [b"/a\x00b", b"/a\x1bb", b"/a\x7fb", b"/a\rb", b"/a\tb"]:
            with self.subTest(raw=target):
                got = self.get(target)
                self.assertEqual([a[0] for a in got], [400])
        got = self.send(b"GET / HTTP/1.1\r\n" + self.host + b"X-Null: a\x00b\r\nConnection: close\r\n\r\n")
        self.assertEqual([a[0] for a in got], [400])

        got = self.get(b"/inside.txt%00.html")
        self.assertEqual((got[0][0], got[0][1].get("content-type")), (200, "text/html"))
        self.assertTrue(got[0][2].startswith(b"<html"))
        self.assertEqual(self.get(b"/..%00")[0][0], 403)
        self.assertEqual(self.get(b"/..%00/secret.txt")[0][0], 403)

        mark = self.console_mark()
        got = self.get(b"/x%0d%0aSet-Cookie:%20stolen=1%0d%0a")
        self.assertEqual(got[0][0], 200)
        self.assertNotIn("set-cookie", got[0][1])
        lines = self.console_since(mark)
        self.assertFalse(any(l.startswith("Set-Cookie") for l in lines), lines[-6:])
        self.assertIn(self.site + "/x\\x0d\\x0aSet-Cookie: stolen=1\\x0d\\x0a", lines)

    def test_foreign_and_missing_host(self):
        """Only 127.0.0.1 or localhost with this exact port is a Host of this
        server: a page of another site that reaches the port through a
        rebound DNS name, or any other spelling of the address, gets 400 and
        none of the folder."""
        p = self.port
        refused = [
            b"", b"Host: \r\n", b"Host: evil.example\r\n", b"Host: evil.example:%d\r\n" % p,
            b"Host: 127.0.0.1\r\n", b"Host: 127.0.0.1:%d\r\n" % (p + 1), b"Host: 127.0.0.1:0%d\r\n" % p,
            b"Host: localhost.:%d\r\n" % p, b"Host: localhost.evil.example:%d\r\n" % p,
            b"Host: [::1]:%d\r\n" % p, b"Host: 127.0.0.2:%d\r\n" % p, b"Host: 127.1:%d\r\n" % p,
            b"Host: 2130706433:%d\r\n" % p, b"Host: 0x7f000001:%d\r\n" % p,
            b"Host: evil@127.0.0.1:%d\r\n" % p, b"Host: 127.0.0.1:%d@evil.example\r\n" % p,
            b"Host: 127.0.0.1:%d\r\nHost: evil.example\r\n" % p,
            b"Host: 127.0.0.1:%d\r\nHost: 127.0.0.1:%d\r\n" % (p, p),
        ]
        for version in [b"HTTP/1.1", b"HTTP/1.0"]:
            for host in refused:
                with self.subTest(version=version, host=host):
                    got = self.send(b"GET /inside.txt " + version + b"\r\n" + host + b"\r\n")
                    self.assertEqual([a[0] for a in got], [400])
                    self.assertNotIn(b"inside", got[0][2])
        # The authority of an absolute-form target must name us as well.
        got = self.send(b"GET http://evil.example:%d/inside.txt HTTP/1.1\r\n" % p + self.host + b"\r\n")
        self.assertEqual([a[0] for a in got], [400])
        for host in [b"127.0.0.1:%d" % p, b"localhost:%d" % p, b"LocalHost:%d" % p, b" 127.0.0.1:%d " % p]:
            with self.subTest(accepted=host):
                got = self.send(b"GET /inside.txt HTTP/1.1\r\nHost:" + host + b"\r\nConnection: close\r\n\r\n")
                self.assertEqual([(a[0], a[2]) for a in got], [(200, b"inside")])

    def smuggling(self, version, framing, body):
        """One request with this framing and body, then GET /smuggled.txt."""
        return (b"POST /inside.txt " + version + b"\r\n" + self.host + framing + b"\r\n" + body +
                b"GET /smuggled.txt HTTP/1.1\r\n" + self.host + b"\r\n")

    def expect_refused(self, version, rows):
        mark = self.console_mark()
        for framing, body in rows:
            with self.subTest(version=version, framing=framing):
                got = self.send(self.smuggling(version, framing, body))
                self.assertEqual([a[0] for a in got], [400])
                self.assertNotIn(SMUGGLED, b"".join(a[2] for a in got))
        lines = self.console_since(mark)
        self.assertNotIn("/smuggled.txt", lines)
        self.assertNotIn("/inside.txt", lines)

    def test_conflicting_content_length_and_transfer_encoding(self):
        """A request whose body length two readers could take two ways (a
        Content-Length beside chunked, in either order or spelling; two
        different Content-Lengths) is refused whole: the request hidden in
        its body is never answered as a second request."""
        self.expect_refused(b"HTTP/1.1", [
            (b"Content-Length: 6\r\nTransfer-Encoding: chunked\r\n", b"0\r\n\r\n"),
            (b"Transfer-Encoding: chunked\r\nContent-Length: 40\r\n", b"0\r\n\r\n"),
            (b"Content-Length: 0\r\nTransfer-Encoding:\tchunked\r\n", b""),
            (b"Content-Length: 0\r\nTransfer-Encoding: CHUNKED\r\n", b""),
            (b"Transfer-Encoding : chunked\r\nContent-Length: 0\r\n", b""),
            (b"Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n", b"0\r\n\r\n"),
            (b"Content-Length: 0\r\nContent-Length: 44\r\n", b""),
            (b"Content-Length: +0\r\n", b""),
            (b"Content-Length: -1\r\n", b""),
        ])

    def test_transfer_codings_that_do_not_end_in_chunked(self):
        """A Transfer-Encoding whose last coding is not chunked (with or
        without a Content-Length beside it), or any Transfer-Encoding in
        HTTP/1.0, leaves the body length open: refused whole, nothing in the
        body answered."""
        self.expect_refused(b"HTTP/1.1", [
            (b"Transfer-Encoding: xchunked\r\nContent-Length: 0\r\n", b""),
            (b"Transfer-Encoding: identity\r\nContent-Length: 0\r\n", b""),
            (b"Transfer-Encoding: identity\r\n", b""),
            (b"Transfer-Encoding: chunked, gzip\r\n", b""),
            (b"Transfer-Encoding: gzip\r\n", b""),
        ])
        self.expect_refused(b"HTTP/1.0", [(b"Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n",
                                           b"0\r\n\r\n")])

    def test_pipelined_requests_are_still_answered(self):
        """The refusals above are about framing, not pipelining: two plain
        requests in one write are both answered, in order."""
        data = (b"GET /inside.txt HTTP/1.1\r\n" + self.host + b"\r\n" +
                b"GET /smuggled.txt HTTP/1.1\r\n" + self.host + b"Connection: close\r\n\r\n")
        self.assertEqual([(a[0], a[2]) for a in self.send(data)], [(200, b"inside"), (200, SMUGGLED)])


    def test_the_header_block_is_at_most_16_kib_as_a_whole(self):
        """The request line and the fields count together: a block of 16,000
        bytes passes, 17,000 are refused (414 when the request line alone is
        too long), however the bytes are split between line and fields."""
        def block(size, in_target):
            head = b"GET /inside.txt?" + b"q" * in_target + b" HTTP/1.1\r\n" + self.host
            head += b"Connection: close\r\nX-Pad: "
            return head + b"p" * (size - len(head) - 4) + b"\r\n\r\n"
        rows = [(16000, 100, 200), (16000, 15500, 200), (17000, 100, 431), (17000, 9000, 431),
                (17000, 16600, 414)]
        for size, in_target, status in rows:
            with self.subTest(size=size, in_target=in_target):
                request = block(size, in_target)
                self.assertEqual(len(request), size)
                got = self.send(request)
                self.assertEqual([a[0] for a in got], [status])
                if status == 200:
                    self.assertEqual(got[0][2], b"inside")

    def test_other_sites_pages_cannot_make_it_work(self):
        """A request a page of another site sends (its browser says so in
        Sec-Fetch-Site) is refused by the listener, never reaching the loop
        or writing a page, unless it is the top-level navigation of a link;
        same-origin requests and clients that send no metadata are served.
        Every answer tells browsers not to embed it elsewhere."""
        nav = b"Sec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"
        click = nav + b"Sec-Fetch-User: ?1\r\n"
        rows = [
            (b"GET", b"cross-site", b"Sec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n", 403),
            (b"GET", b"same-site", b"Sec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: script\r\n", 403),
            (b"GET", b"cross-site", b"Sec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: iframe\r\n", 403),
            (b"GET", b"Cross-Site", b"Sec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n", 403),
            (b"POST", b"cross-site", nav, 403),
            (b"GET", b"cross-site", b"Sec-Fetch-Mode: navigate\r\n", 403),
            (b"GET", b"cross-site", click, 200),
            (b"HEAD", b"same-site", click, 200),
            (b"GET", b"same-origin", b"Sec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n", 200),
            (b"GET", b"none", nav, 200),
            (b"GET", None, b"", 200),
        ]
        for method, site, more, status in rows:
            for target in [b"/inside.txt", b"/sub/"]:
                with self.subTest(method=method, site=site, more=more, target=target):
                    mark = self.console_mark()
                    fetch = b"Sec-Fetch-Site: " + site + b"\r\n" if site is not None else b""
                    got = self.send(method + b" " + target + b" HTTP/1.1\r\n" + self.host + fetch + more +
                                    b"Connection: close\r\n\r\n")
                    self.assertEqual([a[0] for a in got], [status])
                    self.assertEqual(got[0][1].get("cross-origin-resource-policy"), "same-origin")
                    seen = self.console_since(mark)
                    self.assertEqual(target.decode() in seen, status == 200, seen)
        # The listener's own refusals carry it too.
        got = self.send(b"GET /inside.txt HTTP/1.1\r\nHost: evil.example\r\n\r\n")
        self.assertEqual((got[0][0], got[0][1].get("cross-origin-resource-policy")), (400, "same-origin"))

    def pages_written(self):
        """The page files the server has written so far, wherever it keeps
        them."""
        return sorted(glob.glob(os.path.join(self.server.home, "**", "*.htm"), recursive=True))

    def refused_without_trace(self, request, status):
        """Sends one request for an index page: it must get `status` from the
        listener, never reach the loop (no console line) and write no page."""
        mark = self.console_mark()
        before = self.pages_written()
        got = self.send(request)
        self.assertEqual([a[0] for a in got], [status])
        # Before the next mark, which writes a page of its own.
        self.assertEqual(self.pages_written(), before)
        seen = self.console_since(mark)
        self.assertFalse([l for l in seen if "/sub/" in l], seen)
        return got[0]

    def test_other_sites_pages_cannot_write_pages_without_a_click(self):
        """What a page of another site can make a browser send on its own
        gets 403 from the listener and writes no page: a WebSocket handshake
        (it carries no Sec-Fetch-*), any Upgrade, an Origin other than
        foldweb's own, a prefetch or prerender (Sec-Purpose), and a
        navigation a script started (no Sec-Fetch-User: ?1). A click on
        another site, foldweb's own origin and plain clients are served."""
        own = "http://127.0.0.1:%d" % self.port
        nav = b"Sec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n"
        websocket = (b"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                     b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
        rows = [
            (websocket + b"Origin: http://127.0.0.1:1\r\n", 403),
            (websocket + b"Origin: " + own.encode() + b"\r\n", 403),
            (b"Upgrade: h2c\r\nConnection: Upgrade\r\n", 403),
            (b"Origin: http://evil.example\r\n", 403),
            (b"Origin: null\r\n", 403),
            (b"Origin: http://localhost:%d/\r\n" % self.port, 403),
            (b"Origin: https://127.0.0.1:%d\r\n" % self.port, 403),
            (b"Sec-Fetch-Site: cross-site\r\n" + nav + b"Sec-Purpose: prefetch\r\n", 403),
            (b"Sec-Fetch-Site: same-site\r\n" + nav + b"Sec-Purpose: prefetch;prerender\r\n", 403),
            (b"Sec-Fetch-Site: none\r\n" + nav + b"Sec-Purpose: prefetch\r\n", 403),
            (b"Sec-Fetch-Site: cross-site\r\n" + nav, 403),
            (b"Sec-Fetch-Site: same-site\r\n" + nav, 403),
            (b"Sec-Fetch-Site: cross-site\r\n" + nav + b"Sec-Fetch-User: ?0\r\n", 403),
        ]
        for more, status in rows:
            with self.subTest(more=more):
                answer = self.refused_without_trace(
                    b"GET /sub/ HTTP/1.1\r\n" + self.host + more + b"Connection: close\r\n\r\n", status)
                self.assertEqual(answer[1].get("connection"), "close")
        served = [
            b"Sec-Fetch-Site: cross-site\r\n" + nav + b"Sec-Fetch-User: ?1\r\n",
            b"Sec-Fetch-Site: none\r\n" + nav + b"Sec-Fetch-User: ?1\r\n",
            b"Origin: " + own.encode() + b"\r\n",
            b"Origin: http://localhost:%d\r\n" % self.port,
            b"",
        ]
        for i, more in enumerate(served):
            with self.subTest(more=more):
                target = b"/sub/?served-%d" % i
                mark = self.console_mark()
                got = self.send(b"GET " + target + b" HTTP/1.1\r\n" + self.host + more + b"Connection: close\r\n\r\n")
                self.assertEqual([a[0] for a in got], [200])
                self.assertIn(target.decode(), self.console_since(mark))

    def test_only_get_and_head_reach_the_loop(self):
        """Every other method gets 405 with Allow: GET, HEAD from the
        listener, whatever it names, and writes no page; GET and HEAD are
        served."""
        for method in [b"POST", b"PUT", b"DELETE", b"OPTIONS", b"TRACE", b"PATCH", b"PROPFIND", b"MKCOL",
                       b"get", b"Head"]:
            with self.subTest(method=method):
                answer = self.refused_without_trace(
                    method + b" /sub/ HTTP/1.1\r\n" + self.host + b"Content-Length: 5\r\n\r\nhello", 405)
                self.assertEqual(answer[1].get("allow"), "GET, HEAD")
                self.assertEqual(answer[1].get("connection"), "close")
        for method in [b"GET", b"HEAD"]:
            with self.subTest(method=method):
                got = self.send(method + b" /inside.txt HTTP/1.1\r\n" + self.host + b"Connection: close\r\n\r\n")
                self.assertEqual([a[0] for a in got], [200])

    def test_pseudo_files_come_back_whole(self):
        """Files the system makes when they are read report no real size
        (0 under /proc, a page under /sys); their answer is exactly what they
        hold, with its real length, not an empty or cut body."""
        rows = [("ostype", "/proc/sys/kernel/ostype"), ("version", "/proc/version"),
                ("online", "/sys/devices/system/cpu/online"), ("kernel", "/sys/kernel")]
        for name, target in rows:
            if not os.path.exists(target):
                continue
            link = os.path.join(self.site, name)
            os.symlink(target, link)
            self.addCleanup(os.remove, link)
            with self.subTest(target=target):
                # A folder is asked for by its own address, with its '/'.
                got = self.get(b"/" + name.encode() + (b"/" if os.path.isdir(target) else b""))
                self.assertEqual(len(got), 1)
                status, headers, body = got[0]
                self.assertEqual(status, 200)
                if os.path.isdir(target):
                    self.assertEqual(headers.get("content-type"), "text/html")
                    continue
                with open(target, "rb") as f:
                    self.assertEqual(body, f.read())
                self.assertEqual(int(headers["content-length"]), len(body))
                self.assertGreater(len(body), 0)


class Crowd:
    """`count` connections to the server on a thread of their own: each
    sends `opening`, then a byte of `trickle` every 20 s; with `reopen`, one
    the server closes is opened again at once, as an attacker would. Bounded
    by `seconds`; stopped on exit."""

    def __init__(self, port, count, opening=b"", trickle=None, reopen=True, seconds=60):
        self.port, self.count, self.opening, self.trickle = port, count, opening, trickle
        self.reopen = reopen
        self.end = time.monotonic() + seconds
        self.stopped = threading.Event()
        self.reopened = 0
        self.socks = []
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _open(self):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        return [s, time.monotonic(), 0, False]  # socket, next byte due, bytes sent, opening sent

    def _run(self):
        self.socks = [self._open() for _ in range(self.count)]
        while not self.stopped.is_set() and time.monotonic() < self.end:
            now = time.monotonic()
            poller = select.poll()  # select() cannot take descriptors past 1023
            for c in self.socks:
                if c[3] is not None:
                    poller.register(c[0], select.POLLIN)
            readable = {fd for fd, _ in poller.poll(200)}
            for i, c in enumerate(self.socks):
                closed = False
                if c[0].fileno() in readable:
                    try:
                        closed = c[0].recv(65536, socket.MSG_PEEK) == b""
                    except OSError:
                        closed = True
                if c[3] is None:
                    continue
                if not closed and not c[3]:
                    try:
                        if self.opening:
                            c[0].send(self.opening)
                        c[3] = True
                    except BlockingIOError:
                        pass
                    except OSError:
                        closed = True
                if not closed and self.trickle and c[3] and now >= c[1]:
                    byte = self.trickle[c[2] % len(self.trickle):][:1]
                    try:
                        c[0].send(byte)
                        c[2] += 1
                        c[1] = now + 20
                    except BlockingIOError:
                        pass
                    except OSError:
                        closed = True
                if closed and c[3] is not None:
                    c[0].close()
                    if self.reopen:
                        self.socks[i] = self._open()
                        self.reopened += 1
                    else:
                        c[3] = None  # given up
        for c in self.socks:
            if c[3] is not None:
                c[0].close()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped.set()
        self.thread.join(10)


# A client run as another user: connects COUNT times one after another, asks
# for an index page on each connection and prints each answer's bytes as a
# repr, one a line.
OTHER_USERS_CLIENT = """
import socket, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
for _ in range(count):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"GET /sub/ HTTP/1.1\\r\\nHost: 127.0.0.1:%d\\r\\nConnection: close\\r\\n\\r\\n" % port)
        data = b""
        while True:
            try:
                chunk = s.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
    print(repr(data), flush=True)
"""


@unittest.skipUnless(os.geteuid() == 0, "a client of another user needs root to switch users")
class OtherUsersTest(Site):
    """Only programs of the user who started foldweb (or root) are served:
    a connection from another local user gets 403 and a one-line reason,
    writes nothing, and the console tells it, at most a line a second."""

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)

    def client(self, port, uid, count=1):
        """The answers a client running as `uid` got, in order."""
        import ast
        import subprocess
        # The system's Python: another user may not run one under root's home.
        done = subprocess.run(["/usr/bin/python3", "-c", OTHER_USERS_CLIENT, str(port), str(count)], user=uid,
                              group=uid, extra_groups=[], capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [parse_response(ast.literal_eval(line)) for line in done.stdout.decode().splitlines()]

    def pages(self, server):
        return glob.glob(os.path.join(server.home, "**", "*.htm"), recursive=True)

    def test_another_users_connections_are_refused(self):
        with Foldweb(self.site) as server:
            answers = self.client(server.port, 65534, count=6)
            self.assertEqual([a[0] for a in answers], [403] * 6)
            self.assertIn(b"only the user who started it", answers[0][2])
            self.assertEqual(answers[0][1].get("connection"), "close")
            self.assertEqual(self.pages(server), [])
            self.assertFalse([l for l in server.out.lines if "/sub/" in l], server.out.lines)
            # One line for the first, then the rest counted within a second or so.
            told = lambda: [l for l in server.err.lines if "refused" in l]
            counted = lambda: (sum(int(m.group(1)) for l in told() for m in [re.search(r"refused (\d+) more", l)] if m)
                               + len([l for l in told() if "refused a connection" in l]))
            try:
                wait_until(lambda: counted() == 6, timeout=10)
            except AssertionError:
                self.fail("the console told %d refusals: %r" % (counted(), server.err.lines))
            firsts = [l for l in told() if "refused a connection" in l]
            self.assertIn("another user (uid 65534)", firsts[0])
            self.assertLess(len(told()), 6, told())
            # Root's and the own user's clients are served as ever.
            self.assertEqual(answered(server, "/sub/")[0], 200)

    def test_a_server_of_another_user_serves_that_user_and_root_only(self):
        """Run as nobody, foldweb serves nobody's clients and root's, and
        refuses a third user's."""
        wrapper = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
        with Foldweb(self.site, wrapper=wrapper) as server:
            self.assertEqual([a[0] for a in self.client(server.port, 65534)], [200])
            self.assertEqual(answered(server, "/inside.txt")[0], 200)
            self.assertEqual([a[0] for a in self.client(server.port, 65533)], [403])


class CrowdTest(Site):
    """No crowd of connections, however it behaves, keeps the user's browser
    out: a normal client is answered at once all the while."""

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)
        make_tree(self.site, {"big.bin": os.urandom(8 << 20)})

    def normal_client(self, server, seconds, limit):
        """Asks for a file and an index page, again and again for `seconds`;
        every answer must be right and come within `limit` seconds."""
        end = time.monotonic() + seconds
        asked = 0
        while time.monotonic() < end:
            for target, check in [("/inside.txt", lambda b: b == b"inside"),
                                  ("/", lambda b: b'href="sub/"' in b)]:
                started = time.monotonic()
                status, _, body = server.get(target, timeout=limit + 1)
                took = time.monotonic() - started
                self.assertEqual(status, 200, target)
                self.assertTrue(check(body), (target, body[:200]))
                self.assertLess(took, limit, target)
                asked += 1
            time.sleep(0.25)
        return asked

    def test_trickling_and_idle_crowds_do_not_lock_the_browser_out(self):
        """600 connections that each send a byte every 20 s, or 2,000 that
        say nothing: the header block has one deadline from its first byte,
        and at the connection cap the connection longest without progress
        makes way for the new one."""
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 2600:
            self.skipTest("needs 2,600 open files; the hard limit is %d" % hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, 2600), hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        rows = [("trickling", dict(count=600, trickle=b"GET /inside.txt HTTP/1.1\r\nX-Slow: " + b"s" * 64)),
                ("idle", dict(count=2000))]
        for name, crowd in rows:
            with self.subTest(name), Foldweb(self.site) as server, Crowd(server.port, seconds=60, **crowd) as c:
                time.sleep(2)  # the crowd is in
                self.normal_client(server, 40, 2.0)
                self.assertIsNone(server.proc.poll())
                self.assertTrue(c.thread.is_alive())

    def test_stalled_downloads_leave_descriptors_for_the_rest(self):
        """Under a limit of 1,024 open files, 600 downloads that never read
        cannot starve the files, pages and logs of descriptors: the cap on
        connections follows the limit."""
        import resource

        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (1024, 1024))
        request = b"GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n"
        with Foldweb(self.site, preexec_fn=limit) as server:
            with Crowd(server.port, count=600, opening=request % server.port, reopen=False, seconds=60):
                time.sleep(3)  # every download has begun and stalled
                self.normal_client(server, 10, 3.0)
            self.assertIsNone(server.proc.poll())


# A page that embeds foldweb's answers and reports what it saw; {origin} is
# the foldweb it aims at, {tag} marks its requests on the console.
EMBEDDING_PAGE = """<!doctype html>
<title>embedding</title>
<script>window.seen = {{}};</script>
<img src="{origin}/pic.png?{tag}" onload="seen.img = 'loaded'" onerror="seen.img = 'error'">
<script src="{origin}/app.js?{tag}" onload="seen.script = 'loaded'" onerror="seen.script = 'error'"></script>
<iframe src="{origin}/sub/?{tag}"></iframe>
<a href="{origin}/sub/page.html">a link</a>
"""

PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d4944415478da63f8cfc0f01f0005000201a5d1d1"
                    "e90000000049454e44ae426082")


class OtherSitesInBrowserTest(Site):
    """In Chromium: a page of another origin cannot load foldweb's answers as
    an image, a script or a frame (they never reach the request loop), while
    a link from it opens foldweb; foldweb's own pages embed them as ever."""

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)
        make_tree(self.site, {"pic.png": PNG, "app.js": "window.appRan = true;"})
        self.server = Foldweb(self.site)
        self.addCleanup(self.server.__exit__)
        origin = "http://127.0.0.1:%d" % self.server.port
        make_tree(self.site, {"own.html": EMBEDDING_PAGE.format(origin="", tag="own")})
        self.other_site = os.path.join(self.top, "other")
        os.makedirs(self.other_site)
        make_tree(self.other_site, {"embed.html": EMBEDDING_PAGE.format(origin=origin, tag="embed")})
        self.other = Foldweb(self.other_site)
        self.addCleanup(self.other.__exit__)
        self.browser = Chromium(CHROMIUM, os.path.join(self.top, "chromium"))
        self.addCleanup(self.browser.close)

    def seen_after_load(self):
        deadline = time.monotonic() + 10
        while True:
            seen = self.browser.eval("JSON.stringify(window.seen)")
            if ("img" in seen and "script" in seen) or time.monotonic() > deadline:
                return json.loads(seen)
            time.sleep(0.1)

    def test_other_origins_cannot_embed_but_can_link(self):
        b = self.browser
        b.open("http://127.0.0.1:%d/own.html" % self.server.port)
        self.assertEqual(self.seen_after_load(), {"img": "loaded", "script": "loaded"})
        # localhost is another site, another port of 127.0.0.1 the same site.
        for host in ["localhost", "127.0.0.1"]:
            with self.subTest(host=host):
                b.open("http://%s:%d/embed.html" % (host, self.other.port))
                self.assertEqual(self.seen_after_load(), {"img": "error", "script": "error"})
                time.sleep(0.5)  # the frame has asked by now
                self.assertFalse([l for l in self.server.out.lines if "embed" in l], self.server.out.lines)
                b.open("http://%s:%d/embed.html" % (host, self.other.port))
                b.click_as_user("a")
                self.assertEqual(b.eval("location.href"),
                                 "http://127.0.0.1:%d/sub/page.html" % self.server.port)
                self.assertEqual(b.eval("document.body.textContent"), "page")


# A page of another origin that reopens WebSockets to foldweb in a loop, as
# fast as they fail; window.tries counts them.
WEBSOCKET_PAGE = """<!doctype html>
<title>sockets</title>
<script>
window.tries = 0;
function open_one() {{
  window.tries++;
  const ws = new WebSocket("ws://127.0.0.1:{port}/sub/?ws" + window.tries);
  ws.onclose = ws.onerror = () => setTimeout(open_one, 10);
}}
for (let i = 0; i < 8; i++) open_one();
</script>
"""

# A page of another origin that adds speculation rules every 50 ms, each
# asking to prefetch another of foldweb's index pages; window.rules counts them.
PREFETCH_PAGE = """<!doctype html>
<title>prefetch</title>
<script>
window.rules = 0;
setInterval(() => {{
  window.rules++;
  const s = document.createElement("script");
  s.type = "speculationrules";
  s.textContent = JSON.stringify({{prefetch: [{{source: "list", urls: [
    "http://{host}:{port}/sub/?prefetch" + window.rules, "http://{host}:{port}/?prefetch" + window.rules]}}]}});
  document.head.appendChild(s);
}}, 50);
</script>
<a href="http://{host}:{port}/sub/">foldweb</a>
"""


class OtherSiteServer:
    """A tiny HTTP server of another origin on 127.0.0.1, serving `folder`
    from a thread of its own."""

    def __init__(self, folder):
        import functools
        import http.server

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(5)


class OtherSitesWriteNothingInBrowserTest(Site):
    """In Chromium, a page of another origin that opens WebSockets to
    foldweb in a loop, or keeps adding speculation rules that prefetch its
    index pages, gets no page written in a few seconds; the user's click on
    that page's link still opens foldweb."""

    SECONDS = 4

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)
        self.server = Foldweb(self.site)
        self.addCleanup(self.server.__exit__)
        self.other_site = os.path.join(self.top, "other")
        os.makedirs(self.other_site)
        make_tree(self.other_site, {
            "ws.html": WEBSOCKET_PAGE.format(port=self.server.port),
            "prefetch.html": PREFETCH_PAGE.format(host="127.0.0.1", port=self.server.port),
            "prefetch-localhost.html": PREFETCH_PAGE.format(host="localhost", port=self.server.port),
        })
        self.other = OtherSiteServer(self.other_site)
        self.addCleanup(self.other.close)
        self.browser = Chromium(CHROMIUM, os.path.join(self.top, "chromium"))
        self.addCleanup(self.browser.close)

    def pages(self):
        return glob.glob(os.path.join(self.server.home, "**", "*.htm"), recursive=True)

    def test_websocket_loop_writes_no_page(self):
        self.browser.open("http://127.0.0.1:%d/ws.html" % self.other.port)
        time.sleep(self.SECONDS)
        self.assertGreater(self.browser.eval("window.tries"), 8)
        self.assertEqual(self.pages(), [])
        self.assertFalse([l for l in self.server.out.lines if "/sub/" in l], self.server.out.lines)

    def test_prefetch_loop_writes_no_page_but_a_click_opens_foldweb(self):
        for page in ["prefetch.html", "prefetch-localhost.html"]:
            with self.subTest(page=page):
                self.browser.open("http://127.0.0.1:%d/%s" % (self.other.port, page))
                time.sleep(self.SECONDS)
                self.assertGreater(self.browser.eval("window.rules"), 10)
                self.assertEqual(self.pages(), [])
                self.assertFalse([l for l in self.server.out.lines if "prefetch" in l], self.server.out.lines)
        self.browser.click_as_user("a")
        self.assertEqual(self.browser.eval("location.href"), "http://localhost:%d/sub/" % self.server.port)
        self.assertIn("page.html", self.browser.eval("document.body.textContent"))
        # The page clicked to (and perhaps one for the browser's icon).
        wait_until(lambda: len(self.pages()) >= 1, timeout=10)


class WorkingFolderLinksTest(Site):
    """Links planted in the working folders, where the pages are written."""

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)
        self.outside = os.path.join(self.top, "outside")
        os.makedirs(self.outside, mode=0o700)

    def day_folder(self, server, make=True):
        levels = [os.path.join(server.tmpdir, "Vantre.tmp")]
        levels.append(os.path.join(levels[-1], "foldweb"))
        levels.append(os.path.join(levels[-1], time.strftime("%Y%m%d")))
        if make:
            for level in levels:
                os.makedirs(level, mode=0o700, exist_ok=True)
                os.chmod(level, 0o700)
        return levels

    def test_a_page_file_name_that_is_a_link(self):
        """A symbolic link planted under the name of the next page file (to a
        file outside, or to a name that does not exist yet) is neither
        written through nor served: the file outside keeps its bytes, no file
        appears where the dangling link points, the answer is the index page
        itself, and one line on the error stream names the page file."""
        for kind in ["to a file", "dangling"]:
            with self.subTest(kind):
                target = os.path.join(self.outside, "victim.txt" if kind == "to a file" else "made.txt")
                if kind == "to a file":
                    with open(target, "wb") as f:
                        f.write(SECRET)
                with Foldweb(self.site) as s:
                    day = self.day_folder(s)[-1]
                    page = os.path.join(day, "%d_0001.htm" % s.port)
                    os.symlink(target, page)
                    status, headers, body = s.get("/")
                    self.assertEqual((status, headers.get("content-type")), (200, "text/html"))
                    self.assertTrue(body.startswith(b"<html") and b"page.html" not in body and b"sub/" in body, body[:80])
                    self.assertNotIn(SECRET, body)
                    line = s.err.wait_for(lambda l: "cannot write" in l)
                    # What the terminal shows: the text after any progress line.
                    self.assertEqual(line.rsplit("\r", 1)[-1], "foldweb: cannot write the page file " + page)
                    self.assertTrue(os.path.islink(page))
                    # The next page has a name of its own and is written.
                    status, _, body = s.get("/sub/")
                    with open(os.path.join(day, "%d_0002.htm" % s.port), "rb") as f:
                        self.assertEqual(f.read(), body)
                if kind == "to a file":
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), SECRET)
                    os.remove(target)
                else:
                    self.assertFalse(os.path.lexists(target))

    def test_a_working_folder_level_that_is_a_link(self):
        """A level of the working folder replaced by a link to a folder
        elsewhere (one that is the user's own and private, so only being a
        link tells it apart) is not written into: the page goes to the next
        safe place and the folder the link points to stays empty."""
        fallback = lambda s: os.path.join(s.home, ".cache", "Temp", "Temp", "Vantre.tmp", "foldweb",
                                          time.strftime("%Y%m%d"))
        cases = [
            # level replaced, where the page lands instead
            (0, fallback),
            (1, fallback),
            (2, lambda s: os.path.join(s.tmpdir, "Vantre.tmp", "foldweb")),
        ]
        for level, lands in cases:
            with self.subTest(level=level), Foldweb(self.site, env={"XDG_CACHE_HOME": ""}) as s:
                levels = self.day_folder(s, make=False)
                for above in levels[:level]:
                    os.makedirs(above, mode=0o700)
                os.symlink(self.outside, levels[level])
                status, _, body = s.get("/")
                self.assertEqual(status, 200)
                with open(os.path.join(lands(s), "%d_0001.htm" % s.port), "rb") as f:
                    self.assertEqual(f.read(), body)
                self.assertEqual(os.listdir(self.outside), [])
                self.assertFalse(any("cannot write" in l for l in s.err.lines), s.err.lines)


class LinksOutTest(unittest.TestCase):
    """Links an unpacked archive may hold, beside what they lead to: a
    private key (0600 in a 0700 folder), a private home folder, and a tree
    every user may read, as /usr/share/javascript is, which documentation
    packages link their scripts into. The rule goes by others' permission
    bits, so it holds when the suite runs as root."""

    KEY = b"PRIVATE-KEY-e41d77"
    HOME = b"HOME-NOTES-0c93aa"
    JQUERY = b"/*! jQuery for all */"

    @classmethod
    def setUpClass(cls):
        # scratch_folder is 0755 under a /tmp others may pass through.
        cls.top, cls.site = scratch_site("foldweb-links-")
        make_tree(cls.top, {
            "ssh": {"id_ed25519": cls.KEY, "id_ed25519.html": cls.KEY},
            "home": {"notes.html": cls.HOME, "secret.txt": cls.HOME},
            "share": {"javascript": {"jquery": {"jquery.js": cls.JQUERY}},
                      "doc": {"shared.html": b"<p>shared</p>"}},
        })
        make_tree(cls.site, {"index.html": "<p>docs</p>", "sub": {"page.html": "<p>page</p>"}, "_static": {}})
        # Whatever the umask: the shared tree open to all, the rest private.
        for root, folders, files in os.walk(os.path.join(cls.top, "share")):
            os.chmod(root, 0o755)
            for f in files:
                os.chmod(os.path.join(root, f), 0o644)
        for folder in ["ssh", "home"]:
            os.chmod(os.path.join(cls.top, folder), 0o700)
        os.chmod(os.path.join(cls.top, "ssh", "id_ed25519"), 0o600)
        links = {
            "leak.txt": "ssh/id_ed25519",
            "leak.html": "ssh/id_ed25519.html",
            "updir": "home",
            "_static/jquery.js": "share/javascript/jquery/jquery.js",
            "shared.html": "share/doc/shared.html",
            "javascript": "share/javascript",
            "inside.html": "site/sub/page.html",
            "insub": "site/sub",
        }
        for name, target in links.items():
            os.symlink(os.path.join(cls.top, target), os.path.join(cls.site, name))
        cls.server = Foldweb(cls.site)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.top, ignore_errors=True)

    def listing(self, target):
        status, headers, body = self.server.get(target)
        self.assertEqual((status, headers.get("content-type")), (200, "text/html"), body[:80])
        parsed = PageTags()
        parsed.feed(body.decode("utf-8"))
        return sorted(parsed.links)

    def test_links_out_are_served_only_to_what_every_user_could_read(self):
        """A link out of the folder to a private file or folder gets 403,
        also for what lies below it; one to a file every user could read
        anyway, in folders every user may search, is served with its bytes;
        a link that stays inside is served as ever."""
        rows = [
            ("/leak.txt", 403, None),
            ("/leak.html", 403, None),
            ("/updir", 403, None),
            ("/updir/", 403, None),
            ("/updir/notes.html", 403, None),
            ("/updir/secret.txt", 403, None),
            ("/updir/../leak.txt", 403, None),
            ("/_static/jquery.js", 200, self.JQUERY),
            ("/_static/jquery.js?v=3", 200, self.JQUERY),
            ("/javascript/jquery/jquery.js", 200, self.JQUERY),
            ("/shared.html", 200, b"<p>shared</p>"),
            ("/inside.html", 200, b"<p>page</p>"),
            ("/insub/page.html", 200, b"<p>page</p>"),
        ]
        for target, status, body in rows:
            with self.subTest(target=target):
                got_status, headers, got = self.server.get(target)
                self.assertEqual(got_status, status, got[:80])
                self.assertNotIn(self.KEY, got)
                self.assertNotIn(self.HOME, got)
                if body is not None:
                    self.assertEqual(got, body)

    def test_the_index_leaves_out_links_it_would_refuse(self):
        """The index page lists the links it serves (a folder every user may
        read, a page every user may read, links inside) and leaves out the
        private folder and page; a folder reached through an allowed link
        lists what others may read in it."""
        self.assertEqual(self.listing("/"), sorted(["../", "_static/", "insub/", "javascript/", "sub/",
                                                    "index.html", "inside.html", "shared.html"]))
        self.assertEqual(self.listing("/javascript/"), ["../", "jquery/"])
        self.assertEqual(self.listing("/insub/"), ["../", "page.html"])
        # A missing name below a refused folder lists nothing of it.
        self.assertEqual(self.listing("/updir/nosuch.html"), ["../"])

    # Switches the link argv[3] between argv[1] and argv[2] as fast as it
    # can, for at most 30 s; the name always leads to one of them.
    SWAPPER = """
import os, sys, time
a, b, name = sys.argv[1:4]
end = time.monotonic() + 30
i = 0
while time.monotonic() < end:
    os.symlink(a if i % 2 == 0 else b, name + ".new")
    os.replace(name + ".new", name)
    i += 1
"""

    def test_a_link_swapped_while_requests_come_never_leaks(self):
        """A link switched back and forth between a file every user may read
        and a private one, by a process of its own, as fast as it can, while
        the same name is asked for again and again: each answer is the
        readable file or a 403, never the private bytes. Bounded: 3,000
        requests or 20 s."""
        name = os.path.join(self.site, "swap.js")
        readable = os.path.join(self.top, "share", "javascript", "jquery", "jquery.js")
        private = os.path.join(self.top, "ssh", "id_ed25519")
        os.symlink(readable, name)
        self.addCleanup(lambda: [os.remove(p) for p in (name, name + ".new") if os.path.lexists(p)])
        swapper = subprocess.Popen([sys.executable, "-c", self.SWAPPER, readable, private, name])
        seen = {}
        try:
            wait_until(lambda: os.readlink(name) == private)
            deadline = time.monotonic() + 20
            for _ in range(3000):
                # A busy machine may hold the swapper still for a while:
                # ask until both sides were met often.
                if time.monotonic() > deadline or min(seen.get(200, 0), seen.get(403, 0)) >= 50:
                    break
                status, _, body = self.server.get("/swap.js")
                self.assertNotIn(self.KEY, body)
                if status == 200:
                    self.assertEqual(body, self.JQUERY)
                else:
                    self.assertEqual(status, 403)
                seen[status] = seen.get(status, 0) + 1
        finally:
            swapper.kill()
            swapper.wait()
        # Both happened: the race was run, not just one side of it.
        self.assertEqual(set(seen), {200, 403}, seen)

    def test_a_served_folder_reached_through_a_link(self):
        """The served folder's real path is the reference: served through a
        link to it, its own files and the links inside stay served, the links
        out are judged as ever."""
        alias = os.path.join(self.top, "alias")
        os.symlink(self.site, alias)
        self.addCleanup(os.remove, alias)
        with Foldweb(alias) as s:
            self.assertEqual(s.get("/index.html")[:3:2], (200, b"<p>docs</p>"))
            self.assertEqual(s.get("/inside.html")[:3:2], (200, b"<p>page</p>"))
            self.assertEqual(s.get("/leak.txt")[0], 403)
            self.assertEqual(s.get("/_static/jquery.js")[:3:2], (200, self.JQUERY))


def day_folder(server, tmpdir=None):
    """The day's working folder of a run, made private level by level as the
    server makes it, so a test can put things there before the first page."""
    folder = tmpdir or server.tmpdir
    for level in ["Vantre.tmp", "foldweb", time.strftime("%Y%m%d")]:
        folder = os.path.join(folder, level)
        os.makedirs(folder, mode=0o700, exist_ok=True)
        os.chmod(folder, 0o700)
    return folder


def page_name(server, n):
    return "%d_%04d.htm" % (server.port, n)


def shown(line):
    """A line as the terminal leaves it: the progress display draws over
    itself with carriage returns."""
    return line.rsplit("\r", 1)[-1]


def answered(server, target, timeout=10.0):
    """(status, headers, body) of a request that must be answered."""
    data = server.raw(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n"
                      % (target.encode("latin-1"), server.port), timeout)
    if not data:
        raise AssertionError("no answer to %s within %s s" % (target[:40], timeout))
    return parse_response(data)


def whole_page(test, answer):
    status, headers, body = answer
    test.assertEqual((status, headers.get("content-type")), (200, "text/html"))
    test.assertTrue(body.startswith(b"<html") and body.endswith(b"</html>"), body[:80] + b"..." + body[-80:])
    return body


def wait_until(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out")
        time.sleep(0.02)


def open_files_limits(pid):
    """(soft, hard) of a process's limit on open files."""
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                soft, hard = line.split()[3:5]
                return int(soft), int(hard)
    raise AssertionError("no open-files limit for %d" % pid)


def ask_with_no_descriptor_left(s, target):
    """The raw answer to a GET of `target` that the server reads while it
    may open no descriptor more: its request is begun, the limit is set
    below the lowest free descriptor, and only then is the request ended."""
    with socket.create_connection(("127.0.0.1", s.port), timeout=30) as c:
        request = b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % (target.encode(), s.port)
        c.sendall(request[:-2])
        time.sleep(0.2)  # the connection is accepted and its request begun
        held = set(s.open_fds())
        lowest_free = min(set(range(len(held) + 1)) - held)
        before = resource.prlimit(s.proc.pid, resource.RLIMIT_NOFILE)
        # Below the lowest free descriptor, no open can succeed.
        resource.prlimit(s.proc.pid, resource.RLIMIT_NOFILE, (lowest_free, before[1]))
        try:
            c.sendall(request[-2:])
            data = b""
            while True:
                chunk = c.recv(65536)
                if not chunk:
                    break
                data += chunk
        finally:
            resource.prlimit(s.proc.pid, resource.RLIMIT_NOFILE, before)
    return data


class FileLimitTest(Site):
    """Running out of file descriptors: downloads that never read each hold
    a socket and a file, and at the common soft limit of 1024 those run out."""

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)

    def test_the_soft_limit_on_open_files_is_raised_to_the_hard_one(self):
        """Started with a soft limit below the hard one (or equal to it), the
        server runs with its soft limit at the hard one."""
        _, hard_here = resource.getrlimit(resource.RLIMIT_NOFILE)
        for soft, hard in [(1024, 1024), (1024, 4096), (256, 2048)]:
            if hard_here != resource.RLIM_INFINITY and hard > hard_here:
                continue
            limit = lambda soft=soft, hard=hard: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
            with self.subTest(soft=soft, hard=hard), Foldweb(self.site, preexec_fn=limit) as s:
                self.assertEqual(s.get("/inside.txt")[2], b"inside")
                self.assertEqual(open_files_limits(s.proc.pid), (hard, hard))

    def test_with_no_file_handle_left_the_page_is_answered_from_memory_at_once(self):
        """When every descriptor the server may hold is taken, an index
        request is answered with its whole page from memory without the
        10 s of open retries (no progress line), one line names the page
        file, and once descriptors are free again pages are kept as before."""
        with Foldweb(self.site) as s:
            whole_page(self, s.get("/"))  # the working folder exists
            whole_page(self, parse_response(ask_with_no_descriptor_left(s, "/sub/")))
            page = os.path.join(day_folder(s), page_name(s, 2))
            line = s.err.wait_for(lambda l: "cannot write" in l)
            self.assertEqual(shown(line), "foldweb: cannot write the page file " + page)
            self.assertFalse(any("::Open_File" in l for l in s.err.lines), s.err.lines)
            self.assertFalse(os.path.exists(page))
            body = whole_page(self, s.get("/sub/"))
            self.assertIn(b"page.html", body)
            with open(os.path.join(day_folder(s), page_name(s, 3)), "rb") as f:
                self.assertEqual(f.read(), body)

    def test_with_no_file_handle_left_a_file_is_not_answered_as_a_page(self):
        """A file asked for when no descriptor is left gets 403, as a file
        that cannot be read, never its folder's index page; once descriptors
        are free it is served again."""
        with Foldweb(self.site) as s:
            self.assertEqual(s.get("/inside.txt")[2], b"inside")
            status, headers, body = parse_response(ask_with_no_descriptor_left(s, "/inside.txt"))
            self.assertEqual(status, 403, body[:80])
            self.assertNotIn(b"<html", body)
            self.assertEqual(s.get("/inside.txt")[2], b"inside")


class ConsoleNobodyReadsTest(Site):
    """A console that does not take what is written to it: a pipe nobody
    drains (or a terminal stopped with Ctrl+S) fills after about 64 KiB."""

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)
        self.read_end, write_end = os.pipe()
        self.addCleanup(os.close, self.read_end)
        # The server's standard output is this pipe, which nothing reads yet.
        self.server = Foldweb(self.site, wait_listening=False, preexec_fn=lambda: os.dup2(write_end, 1))
        os.close(write_end)
        self.addCleanup(self.server.__exit__)
        [address] = self.server.wait_opened()
        self.server.port = int(address.rsplit(":", 1)[1].strip("/"))

    def drain(self):
        """Reads the pipe from now on; returns the list its lines go to."""
        lines = []

        def pump():
            with os.fdopen(self.read_end, "rb", closefd=False) as stream:
                for raw in iter(stream.readline, b""):
                    lines.append(raw.rstrip(b"\n").decode("utf-8", "replace"))
        threading.Thread(target=pump, daemon=True).start()
        return lines

    def test_requests_are_answered_while_standard_output_is_not_read(self):
        """100 requests with 16 KB URLs, every one answered while nothing
        reads the output (about 3 MB of it). Once it is read, the lines kept
        come out in order, one line on the error stream says how many were
        left out, and later requests' lines come out again."""
        urls = ["/%03d-%s" % (i, "u" * 15000) for i in range(100)]
        for url in urls:
            status, _, body = answered(self.server, url)
            self.assertEqual(status, 200, url[:8])
            self.assertTrue(body.endswith(b"</html>"))
        lines = self.drain()
        notice = self.server.err.wait_for(lambda l: "left out" in l)
        left_out = int(re.fullmatch(r"foldweb: (\d+) lines of console output left out: "
                                    r"the console did not take them in time", notice).group(1))
        answered(self.server, "/after-the-gap")
        wait_until(lambda: "/after-the-gap" in lines)
        self.assertEqual(lines[0], "http://127.0.0.1:%d/" % self.server.port)
        kept = lines[1:lines.index("/after-the-gap")]
        # URL and local path, in the order asked, up to the gap.
        expected = [line for url in urls for line in (url, self.site + url)]
        self.assertEqual(kept, expected[:len(kept)])
        self.assertEqual(len(kept) + left_out, len(expected))
        self.assertGreater(left_out, 0)
        self.assertEqual(lines[len(kept) + 1:], ["/after-the-gap", self.site + "/after-the-gap"])

    def test_an_end_signal_ends_the_server_while_its_output_is_stuck(self):
        """The exit waits for the console a bounded time only: SIGTERM with
        a full pipe nobody reads still ends the server with status 0."""
        for i in range(10):
            self.assertEqual(answered(self.server, "/%d-%s" % (i, "v" * 15000))[0], 200)
        self.server.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.server.proc.wait(10), 0)


class KeptFilesTest(Site):
    """What the server keeps on disk: pages and the trace log, with things
    in the way and names that hold what a terminal or a strict reader takes
    badly."""

    def setUp(self):
        self.make_site()
        self.addCleanup(shutil.rmtree, self.top, True)
        # A page several times the size of a pipe's buffer.
        make_tree(self.site, {"big": {"page-%03d-%s.html" % (i, "x" * 60): "p" for i in range(400)}})

    def test_a_fifo_at_the_name_of_a_page_or_log_holds_up_nothing(self):
        """A FIFO at the next page's name or at the hour's log name, held
        open by a reader that never reads, is not written through: the page
        is answered whole from memory, one line names the page file, the
        next page is kept as usual, and the reader gets nothing."""
        tmp = os.path.join(self.top, "tmp")
        wc = os.path.join(tmp, "Vantre.tmp", "_trace_", "WC")
        os.makedirs(wc, mode=0o700)
        for level in [os.path.dirname(os.path.dirname(wc)), os.path.dirname(wc), wc]:
            os.chmod(level, 0o700)
        readers = []
        self.addCleanup(lambda: [os.close(fd) for fd in readers])

        def fifo(path):
            os.mkfifo(path, 0o600)
            readers.append(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
        now = time.time()
        for hour in {time.strftime("%m%d_%H", time.localtime(now + d)) for d in (0, 60)}:
            fifo(os.path.join(wc, hour + ".txt"))
        # The launch fails, so start-up writes a trace record.
        with Foldweb(self.site, opener_status=3, env={"TMPDIR": tmp}) as s:
            self.assertEqual(answered(s, "/inside.txt", timeout=15)[2], b"inside")
            day = day_folder(s, tmp)
            page = os.path.join(day, page_name(s, 1))
            fifo(page)
            body = whole_page(self, answered(s, "/big/", timeout=15))
            self.assertIn(b"page-399-", body)
            line = s.err.wait_for(lambda l: "cannot write" in l)
            self.assertEqual(shown(line), "foldweb: cannot write the page file " + page)
            body = whole_page(self, s.get("/sub/"))
            with open(os.path.join(day, page_name(s, 2)), "rb") as f:
                self.assertEqual(f.read(), body)
            self.assertTrue(stat.S_ISFIFO(os.lstat(page).st_mode))
        for fd in readers:
            try:
                got = os.read(fd, 65536)
            except BlockingIOError:  # a writer still holds it open
                got = b""
            self.assertEqual(got, b"")

    def test_a_failed_save_leaves_the_page_kept_under_that_name(self):
        """A page that cannot be written whole (the file-size limit stops
        the write, as a full disk would) leaves the same-named page an
        earlier run on this port and day kept as it was, and no other file;
        the answer is the whole page from memory. A page that fits is kept
        with mode 0600."""
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))
        earlier = b"<html>an earlier run's page</html>"
        with Foldweb(self.site, preexec_fn=limit) as s:
            day = day_folder(s)
            with open(os.path.join(day, page_name(s, 1)), "wb") as f:
                f.write(earlier)
            body = whole_page(self, s.get("/big/"))
            self.assertGreater(len(body), 8192)
            s.err.wait_for(lambda l: shown(l) == "foldweb: cannot write the page file " +
                           os.path.join(day, page_name(s, 1)))
            with open(os.path.join(day, page_name(s, 1)), "rb") as f:
                self.assertEqual(f.read(), earlier)
            self.assertEqual(os.listdir(day), [page_name(s, 1)])
            small = whole_page(self, s.get("/sub/"))
            kept = os.path.join(day, page_name(s, 2))
            with open(kept, "rb") as f:
                self.assertEqual(f.read(), small)
            self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o600)
            self.assertEqual(sorted(os.listdir(day)), [page_name(s, 1), page_name(s, 2)])

    def test_terminal_controls_never_reach_a_kept_page(self):
        """ESC, BEL, DEL and C1 controls from a request or a file name, which
        would act on a terminal that shows the kept page, are written as
        U+FFFD; the kept page is the page answered."""
        make_tree(self.site, {"ctl": {"\x1b[31mred\x07.html": "x", "del\x7f\u009b.html": "x"}})
        cases = [
            ("/%1b]0;PWNED%07x", "\ufffd]0;PWNED\ufffdx"),
            ("/a%7fb%c2%9bc%c2%85d", "a\ufffdb\ufffdc\ufffdd"),
            ("/ctl/", "\ufffd[31mred\ufffd.html"),
            ("/ctl/", "del\ufffd\ufffd.html"),
        ]
        with Foldweb(self.site) as s:
            day = day_folder(s)
            for n, (target, text) in enumerate(cases, 1):
                with self.subTest(target=target):
                    body = whole_page(self, s.get(target))
                    with open(os.path.join(day, page_name(s, n)), "rb") as f:
                        self.assertEqual(f.read(), body)
                    page = body.decode("utf-8")
                    self.assertIn(text, page)
                    controls = [c for c in page if (ord(c) < 0x20 and c not in "\t\r\n") or 0x7f <= ord(c) <= 0x9f]
                    self.assertEqual(controls, [])

    def test_the_trace_log_of_a_non_utf8_folder_is_utf16(self):
        """Run from a folder whose name is not UTF-8, a failed launch writes
        a trace log that strict UTF-16 readers read whole: the name's bytes
        are written as U+FFFD."""
        cwd = os.path.join(os.fsencode(self.top), b"run-\xff\xfe")
        os.makedirs(cwd)
        with Foldweb(self.site, opener_status=3, cwd=cwd) as s:
            s.wait_launch_refused()
            logs = glob.glob(os.path.join(s.tmpdir, "Vantre.tmp", "_trace_", "WC", "*.txt"))
            self.assertEqual(len(logs), 1, logs)
            with open(logs[0], "rb") as f:
                data = f.read()
        self.assertEqual(data[:2], b"\xff\xfe")
        text = data[2:].decode("utf-16-le")  # strict: a lone surrogate fails
        self.assertIn(os.path.join(self.top, "run-\ufffd\ufffd"), text)


class PageTags(html.parser.HTMLParser):
    """The tags, attributes, comments and link texts of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.attrs, self.comments, self.links, self._in_a = set(), [], [], [], False

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        self.attrs += attrs
        if tag == "a":
            self._in_a = True
            self.links.append("")

    def handle_startendtag(self, tag, attrs):
        self.tags.add(tag)
        self.attrs += attrs

    def handle_endtag(self, tag):
        if tag == "a":
            self._in_a = False

    def handle_data(self, data):
        if self._in_a:
            self.links[-1] += data

    def handle_comment(self, data):
        self.comments.append(data)


class MarkupNamesTest(unittest.TestCase):
    """Folders and files named with markup, and requests that carry markup."""

    FILES = ["<script>alert(1).html", 'x" onmouseover="alert(1).html', "' onfocus='alert(1)'.htm",
             "&lt;b&gt;.html", "<img src=x onerror=alert(1)>.html", "--><!--.html", "]]>.htm"]
    FOLDERS = ["<script>", '"><svg onload=alert(1)>', "javascript:alert(1)", "<!--"]
    TAGS = {"html", "head", "meta", "title", "body", "a", "br", "hr"}
    ATTRIBUTES = {"lang", "charset", "name", "content", "href"}

    @classmethod
    def setUpClass(cls):
        cls.site = scratch_folder("foldweb-markup-")
        make_tree(cls.site, {name: "x" for name in cls.FILES})
        make_tree(cls.site, {name: {"inner.html": "inner"} for name in cls.FOLDERS})
        cls.server = Foldweb(cls.site)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.site, ignore_errors=True)

    def page(self, target):
        status, headers, body = self.server.get(target)
        self.assertEqual((status, headers.get("content-type")), (200, "text/html"))
        parsed = PageTags()
        parsed.feed(body.decode("utf-8"))
        parsed.close()
        self.assertLessEqual(parsed.tags, self.TAGS)
        self.assertLessEqual({k for k, _ in parsed.attrs}, self.ATTRIBUTES)
        for k, v in parsed.attrs:
            if k == "href":
                self.assertFalse(v.strip().lower().startswith(("javascript:", "data:", "//")), v)
                self.assertNotIn(":", v.split("/")[0], v)  # always a relative address
        self.assertEqual(len(parsed.comments), 1)  # the build comment alone
        return parsed

    def test_names_and_requests_made_of_markup_stay_text(self):
        """Names that try to open a tag, close an attribute, start a script
        address or end the build comment come out as the page's text only:
        every page holds nothing but its own few tags and attributes, the
        one build comment, and the names as link texts, letter for letter."""
        root = self.page("/")
        self.assertEqual(sorted(root.links), sorted(["../"] + [n + "/" for n in self.FOLDERS] + self.FILES))
        for folder in self.FOLDERS:
            with self.subTest(folder=folder):
                quoted = "".join("%%%02X" % b for b in folder.encode())
                self.assertEqual(self.page("/" + quoted + "/").links, ["../", "inner.html"])
        # The request's last component becomes the page title.
        for target in ["/%3Cscript%3Ealert(1)%3C%2Fscript%3E.txt", "/%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E.txt",
                       "/--%3E%3Cscript%3E.txt"]:
            with self.subTest(target=target):
                self.page(target)


if __name__ == "__main__":
    unittest.main()
