"""The working folders end to end: the page files the index answers leave
behind, where they go when the temporary folder is not safe to use, and the
trace log of a failed browser launch with its removal of old logs at exit."""
import contextlib
import os
import shutil
import signal
import stat
import time
import unittest

import foldweb_run
from foldweb_run import Foldweb, make_tree, scratch_site

# The browser launcher hands its failures to the trace log; until it does,
# the tests that need a trace record cannot pass.
LAUNCHER_TRACES = True
NEEDS_TRACES = "the browser launcher does not write the trace log yet"

NO_FOLDER = "foldweb: no working folder is yours alone"


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def age(path, days):
    then = time.time() - days * 86400
    os.utime(path, (then, then))


def only_entry(folder):
    entries = os.listdir(folder)
    assert len(entries) == 1, entries
    return os.path.join(folder, entries[0])


@contextlib.contextmanager
def binary(path):
    """Runs the Foldweb of this block from another program file."""
    saved = foldweb_run.BINARY
    foldweb_run.BINARY = path
    try:
        yield
    finally:
        foldweb_run.BINARY = saved


class Scratch(unittest.TestCase):
    def setUp(self):
        self.top, self.site = scratch_site("foldweb-workdir-")
        self.addCleanup(self._clean)
        make_tree(self.site, {"index.html": "home", "sub": {"a.html": "a"}})

    def _clean(self):
        for dirpath, dirnames, _ in os.walk(self.top):
            for d in dirnames:
                p = os.path.join(dirpath, d)
                if not os.path.islink(p):
                    os.chmod(p, 0o700)
        shutil.rmtree(self.top, ignore_errors=True)


class PageFilesTest(Scratch):
    def test_two_index_requests_leave_the_pages_they_served(self):
        with Foldweb(self.site) as s:
            bodies = [s.get("/")[2], s.get("/sub/")[2]]
            suite = os.path.join(s.tmpdir, "Vantre.tmp")
            day = only_entry(os.path.join(suite, "foldweb"))
            for n, body in enumerate(bodies, 1):
                with self.subTest(page=n):
                    page = os.path.join(day, "%d_%04d.htm" % (s.port, n))
                    with open(page, "rb") as f:
                        self.assertEqual(f.read(), body)
                    self.assertTrue(body.startswith(b"<html"))
                    self.assertEqual(mode(page), 0o600)
            for folder in (suite, os.path.join(suite, "foldweb"), day):
                self.assertEqual(mode(folder), 0o700, folder)
            self.assertEqual(os.path.basename(day), time.strftime("%Y%m%d"))

    def test_a_renamed_copy_writes_under_its_original_name(self):
        copy = os.path.join(self.top, "fw-renamed")
        shutil.copy2(foldweb_run.BINARY, copy)
        with binary(copy), Foldweb(self.site) as s:
            _, _, body = s.get("/")
            suite = os.path.join(s.tmpdir, "Vantre.tmp")
            self.assertEqual(os.listdir(suite), ["foldweb"])
            page = os.path.join(only_entry(os.path.join(suite, "foldweb")), "%d_0001.htm" % s.port)
            with open(page, "rb") as f:
                self.assertEqual(f.read(), body)

    def test_a_suite_folder_that_is_not_the_users_own_is_not_used(self):
        def writable_by_all(suite, elsewhere):
            os.makedirs(suite)
            os.chmod(suite, 0o777)

        def a_link(suite, elsewhere):
            os.makedirs(elsewhere, mode=0o700)
            os.symlink(elsewhere, suite)

        def another_users(suite, elsewhere):
            os.makedirs(suite, mode=0o700)
            os.chown(suite, 65534, 65534)

        cases = [("writable by all", writable_by_all), ("a link", a_link)]
        if os.geteuid() == 0:
            cases.append(("owned by nobody", another_users))
        for name, arrange in cases:
            with self.subTest(name), Foldweb(self.site, env={"XDG_CACHE_HOME": ""}) as s:
                suite = os.path.join(s.tmpdir, "Vantre.tmp")
                elsewhere = os.path.join(s.home, "elsewhere")
                arrange(suite, elsewhere)
                status, _, body = s.get("/")
                self.assertEqual(status, 200)
                fallback = os.path.join(s.home, ".cache", "Temp", "Temp", "Vantre.tmp", "foldweb")
                page = os.path.join(only_entry(fallback), "%d_0001.htm" % s.port)
                with open(page, "rb") as f:
                    self.assertEqual(f.read(), body)
                self.assertEqual(os.listdir(suite), [])
                self.assertFalse(any("cannot write" in l for l in s.err.lines), s.err.lines)

    def test_a_page_that_cannot_be_saved_is_still_answered(self):
        with Foldweb(self.site, env={"XDG_CACHE_HOME": ""}) as s:
            # Neither the temporary folder nor the fallback can take it.
            with open(os.path.join(s.tmpdir, "Vantre.tmp"), "w") as f:
                f.write("in the way")
            with open(os.path.join(s.home, ".cache"), "w") as f:
                f.write("in the way")
            for target in ["/", "/sub/", "/"]:
                with self.subTest(target=target):
                    status, headers, body = s.get(target)
                    self.assertEqual(status, 200)
                    self.assertEqual(headers.get("content-type"), "text/html")
                    self.assertTrue(body.startswith(b"<html") and body.endswith(b"</html>"), body[-80:])
            s.err.wait_for(lambda l: l.startswith(NO_FOLDER))
            # Said once, not once a request.
            self.assertEqual(s.stop(), 0)
            self.assertEqual(len([l for l in s.err.lines if NO_FOLDER in l]), 1, s.err.lines)
            self.assertFalse(any("cannot write" in l for l in s.err.lines), s.err.lines)

    def test_when_no_place_is_the_users_own_pages_are_answered_and_not_kept(self):
        """Another user made the suite folder in a shared temporary folder,
        and the fallback below the cache folder leads to folders of theirs
        too, the program folder included: no page is written into any of
        them (they could swap it before it is answered), every answer is the
        whole page, and one line says that pages are not kept."""
        def writable_by_all(path):
            os.chmod(path, 0o777)

        def another_users(path):
            os.chmod(path, 0o777)
            os.chown(path, 65534, 65534)

        cases = [("writable by all", writable_by_all)]
        if os.geteuid() == 0:
            cases.append(("owned by nobody", another_users))
        for name, theirs in cases:
            with self.subTest(name), Foldweb(self.site, env={"XDG_CACHE_HOME": ""}) as s:
                suite = os.path.join(s.tmpdir, "Vantre.tmp")
                cache_suite = os.path.join(s.home, ".cache", "Temp", "Temp", "Vantre.tmp")
                planted = [suite, os.path.join(suite, "foldweb"), cache_suite, os.path.join(cache_suite, "foldweb")]
                for folder in planted:
                    os.makedirs(folder)
                    theirs(folder)
                bodies = {}
                for target in ["/", "/sub/", "/", "/sub/"]:
                    status, headers, body = s.get(target)
                    self.assertEqual((status, headers.get("content-type")), (200, "text/html"), target)
                    self.assertTrue(body.endswith(b"</html>"), body[-80:])
                    self.assertEqual(bodies.setdefault(target, body), body)
                self.assertIn(b"a.html", bodies["/sub/"])
                for folder in planted:
                    for dirpath, dirnames, filenames in os.walk(folder):
                        self.assertEqual(filenames, [], dirpath)
                        self.assertEqual(dirnames, [] if dirpath.endswith("foldweb") else ["foldweb"], dirpath)
                s.err.wait_for(lambda l: l.startswith(NO_FOLDER))
                self.assertEqual(s.stop(), 0)
                self.assertEqual(len([l for l in s.err.lines if NO_FOLDER in l]), 1, s.err.lines)


@unittest.skipUnless(LAUNCHER_TRACES, NEEDS_TRACES)
class TraceLogTest(Scratch):
    MESSAGE = "There is no application associated with the given file name extension."

    def setUp(self):
        super().setUp()
        self.tmp = os.path.join(self.top, "tmp")
        os.makedirs(self.tmp)
        self.wc = os.path.join(self.tmp, "Vantre.tmp", "_trace_", "WC")

    def run_without_opener(self):
        return Foldweb(self.site, opener_status=None, env={"PATH": "/nonexistent", "TMPDIR": self.tmp})

    def read_log(self, hour):
        with open(os.path.join(self.wc, hour + ".txt"), "rb") as f:
            return f.read()

    def test_a_failed_launch_leaves_a_record_with_the_message_and_the_address(self):
        hour = time.strftime("%m%d_%H")
        with self.run_without_opener() as s:
            s.wait_launch_refused()
            port = s.port
        if time.strftime("%m%d_%H") != hour:
            self.skipTest("the hour changed during the test")
        data = self.read_log(hour)
        self.assertEqual(data[:2], b"\xff\xfe")
        records = data[2:].decode("utf-16-le").split("\r\n")
        # Header, the one record of this start, and the empty text after
        # the last line break.
        self.assertEqual(len(records), 3, records)
        self.assertEqual(records[-1], "")
        record = records[1].split("\t")
        self.assertEqual(record[1], os.path.basename(foldweb_run.BINARY))
        text = "\t".join(record[2:])
        self.assertIn(self.MESSAGE, text)
        self.assertIn('File="http://127.0.0.1:%d/"' % port, text)

    def test_old_logs_are_gone_after_ctrl_c_and_the_others_stay(self):
        hour = time.strftime("%m%d_%H")
        os.makedirs(self.wc, mode=0o700)
        os.chmod(os.path.dirname(self.wc), 0o700)
        os.chmod(os.path.dirname(os.path.dirname(self.wc)), 0o700)
        old_records = "\ufeffold\r\n".encode("utf-16-le")
        files = {
            os.path.join(self.wc, "..", "old.txt"): (11, True),
            os.path.join(self.wc, "old.txt"): (11, True),
            os.path.join(self.wc, "readonly.txt"): (11, False),
            os.path.join(self.wc, "recent.txt"): (9, False),
            # Named for this hour a year ago: this run appends to it.
            os.path.join(self.wc, hour + ".txt"): (365, False),
        }

        for path, (days, _) in files.items():
            with open(path, "wb") as f:
                f.write(old_records)
            age(path, days)
        os.chmod(os.path.join(self.wc, "readonly.txt"), 0o444)

        with self.run_without_opener() as s:
            s.wait_launch_refused()
            self.assertTrue(os.path.exists(os.path.join(self.wc, "old.txt")))
            self.assertEqual(s.stop(signal.SIGINT), 0)
        if time.strftime("%m%d_%H") != hour:
            self.skipTest("the hour changed during the test")
        for path, (_, removed) in files.items():
            with self.subTest(path=path):
                self.assertEqual(os.path.exists(path), not removed)
        text = self.read_log(hour).decode("utf-16-le")
        self.assertTrue(text.startswith("\ufeffold\r\n"), text)
        self.assertIn(self.MESSAGE, text)


if __name__ == "__main__":
    unittest.main()
