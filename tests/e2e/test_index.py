"""The index page end to end: the exact text over real HTTP, what each kind
of request lists, and a real browser following every link of a page whose
names hold characters that mean something in URLs and in markup."""
import html
import os
import re
import shutil
import time
import unittest
import urllib.parse

from chromium import BrowserCase
from foldweb_run import BINARY, Foldweb, make_tree, scratch_folder, scratch_site

STAMP = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d"
PAGE = re.compile(
    r'<html\tlang="(?P<lang>[a-z]{2,3})"\t>\t\t<head\t>\t\t<meta\tcharset="UTF-8"\t/>\t'
    r'<meta\tname="viewport"\tcontent="width=device-width,initial-scale=1\.0"\t/>\t'
    r"(?:<title\t>(?P<title>[^<]*)</title>\t)?"
    r"<!--\t\r\n"
    r"Pagolinecraft\t1\.02\t(?P<stamp>" + STAMP + r")\thtmout\.cpp\r\n"
    r"EXE {10}\t {4}\t(?P<built>" + STAMP + r")\t(?P<exe>[^\r\n]*)\r\n"
    r"Time {9}\t {4}\t(?P<now>" + STAMP + r")\r\n"
    r"foldweb\.test \t {4}\tdev@foldweb\.example\.org\r\n"
    r"\t-->\t</head>\t(?P<body><body\t>.*</body>)\t</html>",
    re.S)
LINK = re.compile(r'<a\thref="([^"]*)"\t>([^<]*)</a>')


def body_of(folders, pages):
    """The body the page lists these names in (href and text as written)."""
    def link(name):
        href = urllib.parse.quote(os.fsencode(name), safe="/!$&'()*,;=@~")
        return '<a\thref="%s"\t>%s</a>' % (html.escape(href, quote=True), html.escape(name, quote=False))
    body = '<body\t>\t\t<a\thref=".."\t>../</a>\t<hr\t/>\t'
    body += "".join(link(n + "/") + "\t<br\t/>\t" for n in folders)
    body += "<hr\t/>"
    body += "".join("\t" + link(n) + "\t<br\t/>" for n in pages)
    return body + "\t</body>"


def break_hyphens(text):
    """What the comment makes of a text: every second hyphen of a run is a tab."""
    chars = list("\t" + text + "\t")
    i = 0
    while i + 1 < len(chars):
        if chars[i] == "-" and chars[i + 1] == "-":
            chars[i + 1] = "\t"
        i += 1
    return "".join(chars)[1:-1]


class PageText:
    def __init__(self, test, server, target):
        before = time.strftime("%Y/%m/%d %H:%M:%S")
        status, headers, body = server.get(target)
        after = time.strftime("%Y/%m/%d %H:%M:%S")
        test.assertEqual((status, headers.get("content-type")), (200, "text/html"), target)
        self.text = body.decode("utf-8")
        self.m = PAGE.fullmatch(self.text)
        test.assertIsNotNone(self.m, "%s: %r" % (target, self.text))
        test.assertTrue(before <= self.m["now"] <= after, (before, self.m["now"], after))
        test.assertEqual(self.m["exe"], break_hyphens(os.path.realpath(BINARY)))
        self.title = self.m["title"]
        self.body = self.m["body"]


class IndexOverHttpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = scratch_folder("foldweb-site-")
        make_tree(cls.site, {
            "docs": {"guide.html": "guide"},
            "x.html": {},
            "index.html": "home",
            "photo.jpg": b"\xff\xd8",
            "a&b.html": "amp",
        })
        cls.server = Foldweb(cls.site)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()
        shutil.rmtree(cls.site, ignore_errors=True)

    def test_what_each_request_lists(self):
        root = body_of(["docs", "x.html"], ["a&b.html", "index.html"])
        cases = [
            ("/", root, None),
            ("/docs/", body_of([], ["guide.html"]), None),
            ("/nosuch.txt", root, "nosuch"),
            ("/gone/", root, None),
            ("/gone/deeper/", body_of([], []), None),
            ("/?a=1", root, None),
        ]
        for target, body, title in cases:
            with self.subTest(target=target):
                page = PageText(self, self.server, target)
                self.assertEqual(page.body, body)
                self.assertEqual(page.title, title)

    def test_names_are_escaped_and_encoded(self):
        page = PageText(self, self.server, "/")
        self.assertIn('<a\thref="a&amp;b.html"\t>a&amp;b.html</a>', page.text)
        # A folder named like a page is listed among the folders only.
        self.assertIn('<a\thref="x.html/"\t>x.html/</a>\t<br\t/>\t<hr\t/>', page.text)
        self.assertNotIn('href="x.html"', page.text)


class EmptyFolderTest(unittest.TestCase):
    def test_empty_folder_page(self):
        site = scratch_folder("foldweb-site-")
        self.addCleanup(shutil.rmtree, site, True)
        with Foldweb(site) as s:
            page = PageText(self, s, "/")
            self.assertIsNone(page.title)
            self.assertEqual(page.body, '<body\t>\t\t<a\thref=".."\t>../</a>\t<hr\t/>\t<hr\t/>\t</body>')
            self.assertTrue(page.text.endswith("</html>"))


class PageLanguageTest(unittest.TestCase):
    """The page declares the language of the locale foldweb was started in,
    so a browser offers no translation of a page of names; text that is no
    language never gets into the markup."""

    UNSET = {"LC_ALL": None, "LC_MESSAGES": None, "LANG": None}

    def test_the_page_declares_the_users_language(self):
        site = scratch_folder("foldweb-site-")
        self.addCleanup(shutil.rmtree, site, True)
        make_tree(site, {"docs": {}, "index.html": "home"})
        cases = [
            ({"LANG": "de_DE.UTF-8"}, "de"),
            ({"LANG": "ja_JP.UTF-8"}, "ja"),
            ({"LANG": "de_DE.UTF-8", "LC_ALL": "fr_FR.UTF-8"}, "fr"),
            ({"LANG": "de_DE.UTF-8", "LC_MESSAGES": "pt_BR.UTF-8"}, "pt"),
            ({"LANG": "de_DE.UTF-8", "LC_ALL": ""}, "de"),
            ({"LANG": "ast_ES.UTF-8"}, "ast"),
            ({"LANG": "C.UTF-8"}, "en"),
            ({"LANG": "de_DE.UTF-8", "LC_ALL": "POSIX"}, "en"),
            ({}, "en"),
            ({"LANG": '"><script>alert(1)</script>'}, "en"),
            ({"LANG": "en\" onmouseover=\"x"}, "en"),
        ]
        pages = {}
        for env, lang in cases:
            with self.subTest(env=env), Foldweb(site, env={**self.UNSET, **env}) as s:
                page = PageText(self, s, "/")
                self.assertEqual(page.m["lang"], lang)
                self.assertTrue(page.text.startswith('<html\tlang="%s"\t>\t\t<head\t>' % lang))
                self.assertEqual(page.body, body_of(["docs"], ["index.html"]))
                # Everything after the language is what every user gets.
                pages[lang] = page.text[page.text.index("<head"):]
        drop_time = lambda text: re.sub(r"\nTime {9}\t {4}\t[^\r]*", "", text)  # noqa: E731
        self.assertEqual(len({drop_time(text) for text in pages.values()}), 1)


class ServedFolderGoneTest(unittest.TestCase):
    """A served folder renamed or removed while it is served must not stand
    for the folder above it: no page ever lists what lies outside."""

    def test_a_folder_that_goes_away_lists_nothing(self):
        for how in ("renamed", "removed"):
            with self.subTest(how=how):
                top, site = scratch_site("foldweb-gone-")
                self.addCleanup(shutil.rmtree, top, True)
                make_tree(site, {"docs": {"guide.html": "guide"}, "index.html": "home"})
                make_tree(top, {"outside.html": "outside", "elsewhere": {"x.html": "x"}})
                with Foldweb(site) as s:
                    self.assertEqual(PageText(self, s, "/").body, body_of(["docs"], ["index.html"]))
                    self.assertEqual(PageText(self, s, "/%00").body, body_of(["docs"], ["index.html"]))
                    if how == "renamed":
                        os.rename(site, site + "-moved")
                    else:
                        shutil.rmtree(site)
                    for target in ["/", "/%00", "/docs/", "/docs/guide.html", "/nosuch.html", "/?x=1"]:
                        self.assertEqual(PageText(self, s, target).body, body_of([], []), target)


# Names that mean something in a URL or in markup, and letters beyond ASCII.
# Each file holds a marker naming it; each folder holds one page whose name
# says which folder it is in.
HOSTILE_FILES = ["a b.html", "x#y.html", "50%.html", "a+b.html", "a&b.html", 'q"uote.html',
                 "<b>.html", "what?.html", "caf\u00e9.html", "\u65e5\u672c\u8a9e.html", "na\u00efve \u0416.htm",
                 "javascript:alert(1).html", "semi;colon=1.html"]
HOSTILE_FOLDERS = ["sub folder", "#hash", "100%", "c+d", "&amp;", 'say "hi"', "<b>", "\u00fcber", "x.html"]


def marker(i):
    return "<!doctype html><title>m</title><p id=m>marker-%d</p>" % i


class BrowserTest(BrowserCase):
    """Headless Chromium, driven over its DevTools pipe (standard library only)."""

    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-browser-")
        tree = {}
        for i, name in enumerate(HOSTILE_FILES):
            tree[name] = marker(i)
        for i, name in enumerate(HOSTILE_FOLDERS):
            tree[name] = {"inside-%d.html" % i: "inner"}
        make_tree(cls.site, tree)
        # A name whose bytes are not UTF-8 at all (Latin-1).
        cls.latin1 = os.fsdecode(b"latin1-caf\xe9.html")
        with open(os.path.join(os.fsencode(cls.site), os.fsencode(cls.latin1)), "w") as f:
            f.write(marker(len(HOSTILE_FILES)))
        cls.start()

    def root(self):
        return "http://127.0.0.1:%d/" % self.server.port

    def test_every_link_lands_on_its_file_or_folder(self):
        b = self.browser
        b.open(self.root())
        links = b.eval("Array.from(document.links, a => a.textContent)")
        files = HOSTILE_FILES + [self.latin1]
        shown = lambda name: name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
        self.assertEqual(sorted(links), sorted(["../"] + [n + "/" for n in HOSTILE_FOLDERS] +
                                              [shown(n) for n in files]))
        hrefs = b.eval("Array.from(document.links, a => a.href)")
        for i, text in enumerate(links):
            with self.subTest(link=text):
                if "?" in text:
                    # NOTE: the server gives a name holding '?' no extension,
                    # so no content type: the browser would download it. Follow
                    # the address the browser made of the link instead.
                    status, _, body = self.server.get(urllib.parse.urlsplit(hrefs[i]).path)
                    k = [shown(n) for n in files].index(text)
                    self.assertEqual((status, body), (200, marker(k).encode()))
                    continue
                b.open(self.root())
                landed = b.click_link(i)
                path = urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(landed["url"]).path)
                self.assertEqual(urllib.parse.urlsplit(landed["url"]).netloc, "127.0.0.1:%d" % self.server.port)
                self.assertEqual(urllib.parse.urlsplit(landed["url"]).query, "")
                self.assertEqual(urllib.parse.urlsplit(landed["url"]).fragment, "")
                if text == "../":
                    self.assertEqual(path, b"/")
                elif text.endswith("/"):
                    k = HOSTILE_FOLDERS.index(text[:-1])
                    self.assertEqual(path, b"/" + os.fsencode(text))
                    self.assertEqual(landed["links"], ["../", "inside-%d.html" % k])
                else:
                    k = [shown(n) for n in files].index(text)
                    self.assertEqual(path, b"/" + os.fsencode(files[k]))
                    self.assertEqual(landed["marker"], "marker-%d" % k)

    def test_markup_in_names_shows_as_text(self):
        b = self.browser
        b.open(self.root())
        self.assertEqual(b.eval("document.querySelectorAll('body b, body i, script').length"), 0)
        texts = b.eval("Array.from(document.links, a => a.textContent)")
        self.assertIn("<b>.html", texts)
        self.assertIn("<b>/", texts)
        self.assertEqual(b.eval("document.title"), "")


if __name__ == "__main__":
    unittest.main()
