"""A page with twenty assets, reloaded in headless Chromium: the browser asks
for each file again with the validators it was given, and every unchanged
one is answered 304, so nothing is sent twice. Once the page and one asset
are edited (to the same size, and so that no whole-second date can tell)
the next reload shows the new content. A folder's listing is never
revalidated: every reload gets it whole."""
import os
import struct
import time
import unittest
import zlib

from chromium import BrowserCase
from foldweb_run import edit_unseen, make_tree, scratch_site

# What the browser reports about each request: its address when it is sent,
# and the status and headers that came over the wire. Chromium's
# responseReceived gives a revalidated page the status of its kept copy
# (200); the wire's 304 is in responseReceivedExtraInfo, for every request.
NETWORK_EVENTS = ("Network.requestWillBeSent", "Network.responseReceivedExtraInfo")


def png(width, height):
    """A real PNG image, red, of the given size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# Each asset shows one two-digit value; writing another value keeps the
# file's size. Stylesheet cN colours element #cN, script jN sets window.jN,
# and an image's value is its width.
CSS = ["c%d.css" % i for i in range(6)]
JS = ["j%d.js" % i for i in range(6)]
PNGS = ["p%d.png" % i for i in range(4)]
SVGS = ["s%d.svg" % i for i in range(4)]
ASSETS = CSS + JS + PNGS + SVGS
PAGE = "page.html"


def content(name, value):
    """The bytes of a file of the site showing `value`."""
    stem, ext = os.path.splitext(name)
    if ext == ".png":
        return png(value, 3)
    return text(stem, ext, value).encode()


def text(stem, ext, value):
    if ext == ".css":
        return "#%s { color: rgb(%02d, 0, 0) }\n" % (stem, value)
    if ext == ".js":
        return "window.%s = %02d;\n" % (stem, value)
    if ext == ".svg":
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%02d" height="5">'
                '<rect width="5" height="5"/></svg>' % value)
    return ("<!doctype html>\n<title>assets</title>\n"
            + "".join('<link rel="stylesheet" href="%s">\n' % n for n in CSS)
            + "".join('<script src="%s"></script>\n' % n for n in JS)
            + "".join('<p id="%s">colour</p>\n' % os.path.splitext(n)[0] for n in CSS)
            + "".join('<img id="%s" src="%s">\n' % (os.path.splitext(n)[0], n) for n in PNGS + SVGS)
            + '<p id="m">round %02d</p>\n' % value)


# What the page shows, read back in the browser as the model below writes it.
SHOWN = ("({m: document.getElementById('m').textContent,"
         " css: %s.map(id => getComputedStyle(document.getElementById(id)).color),"
         " js: %s.map(name => window[name]),"
         " img: %s.map(id => document.getElementById(id).naturalWidth)})"
         % tuple([os.path.splitext(n)[0] for n in names] for names in (CSS, JS, PNGS + SVGS)))


def expected_shown(values):
    return {"m": "round %02d" % values[PAGE],
            "css": ["rgb(%d, 0, 0)" % values[n] for n in CSS],
            "js": [values[n] for n in JS],
            "img": [values[n] for n in PNGS + SVGS]}


class RevalidationTest(BrowserCase):
    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-revalidate-")
        cls.values = {name: 10 + i for i, name in enumerate(ASSETS)}
        cls.values[PAGE] = 10
        make_tree(cls.site, {name: content(name, value) for name, value in cls.values.items()})
        cls.start()
        cls.browser.call("Network.enable", session=True)

    def address(self, name=""):
        return "http://127.0.0.1:%d/%s" % (self.server.port, name)

    def wire(self, go, names):
        """{name: (status, headers)} of each named file as the browser got it
        over the wire while go() opened or reloaded the page; None for a
        file it did not ask for."""
        events = self.browser.collect(*NETWORK_EVENTS)
        try:
            go()
            wanted = {self.address(n): n for n in names}
            deadline = time.monotonic() + 10  # events may trail the load event
            while True:
                sent, got = {}, {}
                for ev in list(events):
                    params = ev["params"]
                    if ev["method"] == "Network.requestWillBeSent" and params["request"]["url"] in wanted:
                        sent[params["requestId"]] = wanted[params["request"]["url"]]
                for ev in list(events):
                    params = ev["params"]
                    if ev["method"] == "Network.responseReceivedExtraInfo" and params["requestId"] in sent:
                        headers = {k.lower(): v for k, v in params["headers"].items()}
                        got[sent[params["requestId"]]] = (params["statusCode"], headers)
                if len(got) == len(names) or time.monotonic() > deadline:
                    return {n: got.get(n) for n in names}
                time.sleep(0.05)
        finally:
            self.browser.stop_collecting(events)

    def assertStatuses(self, seen, expected):
        self.assertEqual({n: s and s[0] for n, s in seen.items()}, expected)

    def test_unchanged_files_are_answered_304_and_edited_ones_anew(self):
        b = self.browser
        files = [PAGE] + ASSETS
        seen = self.wire(lambda: b.open(self.address(PAGE)), files)
        self.assertStatuses(seen, {n: 200 for n in files})
        for name, (_, headers) in seen.items():
            with self.subTest(first_answer=name):
                self.assertEqual(headers.get("cache-control"), "no-cache")
                self.assertIn("etag", headers)
                self.assertIn("last-modified", headers)
        self.assertEqual(b.eval(SHOWN), expected_shown(self.values))

        seen = self.wire(b.reload, files)
        self.assertStatuses(seen, {n: 304 for n in files})
        for name, (_, headers) in seen.items():
            with self.subTest(revalidated=name):
                self.assertNotIn("content-length", headers)
        self.assertEqual(b.eval(SHOWN), expected_shown(self.values))

        # One row per kind of asset, each edited with the page; the others
        # stay as they are and are still answered 304.
        for n, (asset, value, how) in enumerate([("c2.css", 91, "renamed"), ("j4.js", 92, "in place"),
                                                 ("s1.svg", 93, "renamed")], 1):
            with self.subTest(edited=asset, how=how):
                self.values[asset] = value
                edit_unseen(os.path.join(self.site, asset), content(asset, value), how)
                self.values[PAGE] = 10 + n
                edit_unseen(os.path.join(self.site, PAGE), content(PAGE, self.values[PAGE]), "in place")

                seen = self.wire(b.reload, files)
                self.assertStatuses(seen, {f: 200 if f in (PAGE, asset) else 304 for f in files})
                self.assertEqual(b.eval(SHOWN), expected_shown(self.values))

    def test_a_folder_listing_is_asked_for_whole_on_every_reload(self):
        b = self.browser
        for go in (lambda: b.open(self.address()), b.reload, b.reload):
            seen = self.wire(go, [""])[""]
            self.assertIsNotNone(seen, "the listing was not asked for")
            status, headers = seen
            self.assertEqual(status, 200)
            self.assertEqual(headers.get("cache-control"), "no-store")
            self.assertNotIn("etag", headers)
            self.assertNotIn("last-modified", headers)
            self.assertIn("date", headers)
            self.assertIn('href="%s"' % PAGE, b.eval("document.documentElement.outerHTML"))


if __name__ == "__main__":
    unittest.main()
