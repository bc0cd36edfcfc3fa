"""foldweb.exe under Wine gives a file answer its validators and honours
them: a browser's conditional request for an unchanged file gets 304 and no
body, a range asked for with a current If-Range gets its piece, and a file
edited to the same size in the same second is told apart. Generated pages
and every other answer are never to be kept."""
import email.utils
import os
import re
import shutil
import sys
import time
import unittest

from test_win_serving import WinFoldweb
from winrun import windows_path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from foldweb_run import edit_unseen, make_tree, parse_response, scratch_site  # noqa: E402

IMF_FIXDATE = re.compile(r"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
                         r" \d{4} \d\d:\d\d:\d\d GMT")

BODY = bytes(range(256)) * 4
# An hour old, so that a date a minute later is still in the past and the
# date is one a range may be asked for against.
AGE = 3600


def ask(win, target, method="GET", **headers):
    """(status, headers, body) of one request with the headers given
    (underscores in their names become dashes)."""
    lines = "".join("%s: %s\r\n" % (k.replace("_", "-"), v) for k, v in headers.items())
    data = "%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%sConnection: close\r\n\r\n" % (method, target, win.port, lines)
    return parse_response(win.raw(data.encode("latin-1")))


def http_date(seconds):
    return email.utils.formatdate(seconds, usegmt=True)


class RevalidationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top, cls.site = scratch_site("foldweb-win-revalidate-")
        make_tree(cls.site, {"data.bin": BODY, "edit.txt": "first version", "sub": {"x.txt": "x"}})
        cls.mtime = int(time.time()) - AGE
        os.utime(os.path.join(cls.site, "data.bin"), (cls.mtime, cls.mtime))
        cls.win = WinFoldweb(windows_path(cls.site))

    @classmethod
    def tearDownClass(cls):
        cls.win.__exit__()
        shutil.rmtree(cls.top, ignore_errors=True)

    def test_a_file_answer_carries_its_validators(self):
        for method in ("GET", "HEAD"):
            with self.subTest(method=method):
                status, headers, body = ask(self.win, "/data.bin", method)
                self.assertEqual(status, 200)
                self.assertEqual(body, BODY if method == "GET" else b"")
                self.assertEqual(headers.get("content-length"), str(len(BODY)))
                self.assertEqual(headers.get("accept-ranges"), "bytes")
                self.assertEqual(headers.get("cache-control"), "no-cache")
                self.assertRegex(headers.get("etag", ""), r'^"[^"]+"$')  # strong and quoted
                self.assertRegex(headers.get("last-modified", ""), IMF_FIXDATE)
                self.assertEqual(headers["last-modified"], http_date(self.mtime))
                self.assertRegex(headers.get("date", ""), IMF_FIXDATE)
                self.assertLessEqual(abs(email.utils.parsedate_to_datetime(headers["date"]).timestamp()
                                         - time.time()), 60)
        # The same file, the same validators.
        self.assertEqual(ask(self.win, "/data.bin")[1]["etag"], headers["etag"])

    def test_conditional_requests_are_answered_by_the_validators(self):
        etag = ask(self.win, "/data.bin")[1]["etag"]
        last = http_date(self.mtime)
        piece = ("bytes 100-199/%d" % len(BODY), BODY[100:200])
        whole = (None, BODY)
        cases = [
            # (why, method, headers, status, (content-range, body))
            ("matching tag", "GET", {"If-None-Match": etag}, 304, None),
            ("matching tag", "HEAD", {"If-None-Match": etag}, 304, None),
            ("any tag", "GET", {"If-None-Match": "*"}, 304, None),
            ("tag among others", "GET", {"If-None-Match": '"other", %s' % etag}, 304, None),
            ("other tag", "GET", {"If-None-Match": '"other"'}, 200, whole),
            ("other tag", "HEAD", {"If-None-Match": '"other"'}, 200, (None, b"")),
            ("the tag decides over the date", "GET", {"If-None-Match": '"other"', "If-Modified-Since": last},
             200, whole),
            ("same date", "GET", {"If-Modified-Since": last}, 304, None),
            ("same date", "HEAD", {"If-Modified-Since": last}, 304, None),
            ("later date", "GET", {"If-Modified-Since": http_date(self.mtime + 60)}, 304, None),
            ("earlier date", "GET", {"If-Modified-Since": http_date(self.mtime - 1)}, 200, whole),
            ("no date at all", "GET", {"If-Modified-Since": "yesterday"}, 200, whole),
            ("range, current tag", "GET", {"Range": "bytes=100-199", "If-Range": etag}, 206, piece),
            ("range, current date", "GET", {"Range": "bytes=100-199", "If-Range": last}, 206, piece),
            ("range, other tag", "GET", {"Range": "bytes=100-199", "If-Range": '"other"'}, 200, whole),
            ("range, earlier date", "GET", {"Range": "bytes=100-199", "If-Range": http_date(self.mtime - 1)},
             200, whole),
        ]
        for why, method, headers, status, answer in cases:
            with self.subTest(why, method=method, headers=headers):
                got, got_headers, body = ask(self.win, "/data.bin", method, **headers)
                self.assertEqual(got, status)
                self.assertEqual(got_headers.get("etag"), etag)
                self.assertEqual(got_headers.get("cache-control"), "no-cache")
                self.assertIn("date", got_headers)
                if status == 304:
                    self.assertEqual(body, b"")
                    self.assertNotIn("content-length", got_headers)
                else:
                    self.assertEqual((got_headers.get("content-range"), body), answer)
                    length = len(answer[1]) if method == "GET" else len(BODY)
                    self.assertEqual(got_headers.get("content-length"), str(length))

    def test_an_edited_file_gets_a_new_tag_and_its_new_bytes(self):
        path = os.path.join(self.site, "edit.txt")
        for n, how in enumerate(["in place", "renamed"]):
            with self.subTest(how=how):
                _, headers, before = ask(self.win, "/edit.txt")
                new = b"other version" if before == b"first version" else b"first version"
                edit_unseen(path, new, how)
                for method in ("GET", "HEAD"):
                    status, now, body = ask(self.win, "/edit.txt", method, If_None_Match=headers["etag"],
                                            If_Modified_Since=headers["last-modified"])
                    self.assertEqual((status, body), (200, new if method == "GET" else b""))
                    self.assertNotEqual(now.get("etag"), headers["etag"])
                self.assertEqual(ask(self.win, "/edit.txt", If_None_Match=now["etag"])[0], 304)

    def test_other_answers_are_not_to_be_kept(self):
        for target, status in [("/", 200), ("/sub/", 200), ("/missing.html", 200), ("/sub", 301),
                               ("/favicon.ico", 200), ("/...", 403)]:
            # Conditions that would give a file 304 give these the answer whole.
            for headers in ({}, {"If-None-Match": "*", "If-Modified-Since": http_date(time.time())}):
                with self.subTest(target=target, headers=headers):
                    got, got_headers, body = ask(self.win, target, **headers)
                    self.assertEqual(got, status)
                    self.assertEqual(got_headers.get("cache-control"), "no-store")
                    self.assertNotIn("etag", got_headers)
                    self.assertNotIn("last-modified", got_headers)
                    self.assertRegex(got_headers.get("date", ""), IMF_FIXDATE)
                    self.assertEqual(got_headers.get("content-length"), str(len(body)))


if __name__ == "__main__":
    unittest.main()
