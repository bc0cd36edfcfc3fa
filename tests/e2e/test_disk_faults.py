"""Faults of the disk end to end: working folders that cannot be made
because a file stands where a folder should be, page files that cannot be
written because the file-size limit (RLIMIT_FSIZE) stops the write, and
the bounds on kept pages (a nearly full file system, the run's budget, on
a small tmpfs). Every index request is still answered with its page, one
line on the error stream says what was not kept, and nothing already on
disk is damaged. The tests may run as root, so none relies on permission
bits."""
import contextlib
import os
import re
import resource
import shutil
import socket
import subprocess
import time
import unittest

from foldweb_run import Foldweb, make_tree, parse_head, scratch_site

CANNOT_WRITE = "foldweb: cannot write the page file "
NO_FOLDER = "foldweb: no working folder is yours alone"
IN_THE_WAY = b"a file where a folder should be\n"
FILE_SIZE_LIMIT = 8 * 1024


def untimed(page):
    """An index page without the line naming the moment it was made."""
    return re.sub(rb"\r\nTime [^\r]*", b"", page)


def shown(line):
    """A line as the terminal leaves it: the progress display draws over
    itself with carriage returns, and a message may follow it on its line."""
    return line.rsplit("\r", 1)[-1]


def read(path):
    with open(path, "rb") as f:
        return f.read()


class DiskFaults(unittest.TestCase):
    def setUp(self):
        self.top, self.site = scratch_site("foldweb-disk-")
        self.addCleanup(shutil.rmtree, self.top, True)
        make_tree(self.site, {
            "index.html": "home",
            "large.bin": os.urandom(4 * FILE_SIZE_LIMIT),
            "small": {"one.html": "1"},
            # Enough long names that its page is several times the limit.
            "big": {"page-%03d-%s.html" % (i, "x" * 60): "p" for i in range(120)},
        })

    @staticmethod
    def levels(server):
        """The working folder, level by level: suite, program, day."""
        suite = os.path.join(server.tmpdir, "Vantre.tmp")
        program = os.path.join(suite, "foldweb")
        return [suite, program, os.path.join(program, time.strftime("%Y%m%d"))]

    def expect_page(self, server, target):
        status, headers, body = server.get(target)
        self.assertEqual((status, headers.get("content-type")), (200, "text/html"), target)
        self.assertTrue(body.startswith(b"<html") and body.endswith(b"</html>"), body[:80])
        return body

    @staticmethod
    def cannot_write_lines(server, names):
        """The error lines of pages that could not be saved, once the line of
        each page in `names` is in. A page saved whole never has a line, so
        no other can follow."""
        for name in names:
            server.err.wait_for(lambda l, name=name: shown(l).startswith(CANNOT_WRITE) and l.endswith("/" + name))
        return [shown(l) for l in server.err.lines if shown(l).startswith(CANNOT_WRITE)]


class FolderInTheWayTest(DiskFaults):
    def test_a_file_where_a_working_folder_level_should_be(self):
        """A file at any level of the working folder, with the fallback
        folder blocked the same way: every index request is answered with
        the page, one line on the error stream says that pages are not kept,
        and the files in the way keep their bytes. A file in place of the
        day's folder only moves the pages one level up."""
        for level in range(3):
            with self.subTest(level=level), Foldweb(self.site, env={"XDG_CACHE_HOME": ""}) as s:
                levels = self.levels(s)
                for above in levels[:level]:
                    os.makedirs(above, mode=0o700)
                blockers = [levels[level], os.path.join(s.home, ".cache")]
                for path in blockers:
                    with open(path, "wb") as f:
                        f.write(IN_THE_WAY)
                bodies = [self.expect_page(s, t) for t in ["/", "/small/", "/big/"]]
                self.assertIn(b"one.html", bodies[1])
                names = ["%d_%04d.htm" % (s.port, n) for n in (1, 2, 3)]
                if level == 2:
                    for name, body in zip(names, bodies):
                        self.assertEqual(read(os.path.join(levels[1], name)), body)
                    self.assertEqual(self.cannot_write_lines(s, []), [])
                else:
                    # No place is left to keep pages in: said once, at the first.
                    s.err.wait_for(lambda l: shown(l).startswith(NO_FOLDER))
                    s.stop()
                    self.assertEqual([shown(l) for l in s.err.lines if "foldweb:" in l and NO_FOLDER not in l], [])
                    self.assertEqual(len([l for l in s.err.lines if NO_FOLDER in l]), 1, s.err.lines)
                for path in blockers:
                    self.assertEqual(read(path), IN_THE_WAY, path)


class FileSizeLimitTest(DiskFaults):
    def test_writes_that_pass_the_file_size_limit(self):
        """With a file-size limit smaller than one page, the write of that
        page fails (EFBIG; SIGXFSZ does not end the server): the answer is
        still the whole page, one line names the page file, the pages before
        and after it are written whole, an earlier run's page and this run's
        first page keep their bytes, and files larger than the limit are
        still served whole (the limit binds writes only)."""
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))
        earlier = b"<html>an earlier run's page</html>" * 400  # itself over the limit
        with Foldweb(self.site, preexec_fn=limit) as s:
            day = self.levels(s)[2]
            os.makedirs(day, mode=0o700)
            for level in self.levels(s):
                os.chmod(level, 0o700)
            with open(os.path.join(day, "1_0001.htm"), "wb") as f:
                f.write(earlier)

            first = self.expect_page(s, "/small/")
            big = self.expect_page(s, "/big/")
            self.assertGreater(len(big), FILE_SIZE_LIMIT)
            self.assertIn(b"page-119-", big)
            after = self.expect_page(s, "/small/")
            self.assertEqual(s.get("/large.bin")[2], read(os.path.join(self.site, "large.bin")))

            page = lambda n: os.path.join(day, "%d_%04d.htm" % (s.port, n))
            self.assertEqual(read(page(1)), first)
            self.assertEqual(read(page(3)), after)
            self.assertEqual(self.cannot_write_lines(s, [os.path.basename(page(2))]), [CANNOT_WRITE + page(2)])
            self.assertEqual(read(os.path.join(day, "1_0001.htm")), earlier)
            self.assertIsNone(s.proc.poll())


@contextlib.contextmanager
def small_file_system(test, folder, size):
    """A tmpfs of `size` bytes mounted at `folder` for the block (only root
    may mount one; the test is skipped where mounting is refused)."""
    if os.geteuid() != 0 or shutil.which("mount") is None:
        test.skipTest("mounting a file system needs root")
    os.makedirs(folder)
    made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % size, "tmpfs", folder],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if made.returncode != 0:
        test.skipTest("mounting a tmpfs is refused here: %s" % made.stderr.decode(errors="replace").strip())
    try:
        yield folder
    finally:
        subprocess.run(["umount", "-l", folder])


def pipelined_pages(server, target, count, batch=50, stop=lambda: False):
    """The bodies of `count` GET requests of `target?i` sent pipelined on
    one connection, `batch` at a time, until `stop()` is true after a
    batch. Each answer must be 200 and framed by its Content-Length."""
    bodies = []
    with socket.create_connection(("127.0.0.1", server.port), timeout=60) as sock:
        def more():
            data = sock.recv(1 << 20)
            if not data:
                raise AssertionError("the connection closed after %d answers" % len(bodies))
            return data

        buf = b""
        while len(bodies) < count and not stop():
            n = min(batch, count - len(bodies))
            sock.sendall(b"".join(b"GET %s?%d HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" %
                                  (target.encode(), len(bodies) + i, server.port) for i in range(n)))
            for _ in range(n):
                while b"\r\n\r\n" not in buf:
                    buf += more()
                head, _, buf = buf.partition(b"\r\n\r\n")
                status, headers = parse_head(head)
                length = int(headers["content-length"])
                while len(buf) < length:
                    buf += more()
                if status != 200:
                    raise AssertionError("answer %d: status %d" % (len(bodies) + 1, status))
                bodies.append(buf[:length])
                buf = buf[length:]
    return bodies


class PageBudgetTest(DiskFaults):
    """Kept pages are bounded: by what one run keeps, and by the room a page
    must leave free on its file system. Past a limit every page is still
    answered whole, from memory, and one line says pages are not kept."""

    ENTRIES = 2000  # a listing of about 350 KB, two pieces of its file

    def setUp(self):
        super().setUp()
        make_tree(self.site, {"many": {"page-%04d-%s.html" % (i, "x" * 60): "p" for i in range(self.ENTRIES)}})
        self.mount = os.path.join(self.top, "mnt")

    @staticmethod
    def kept_files(folder):
        return sorted(os.path.join(dirpath, name) for dirpath, _, names in os.walk(folder) for name in names)

    def test_a_nearly_full_file_system_stops_keeping_pages(self):
        """A file system that a few pages bring to 1 GiB free: the pages
        that leave it at 1 GiB or more are kept, the page that would pass it
        is given up part-way (its name keeps an earlier run's page, no part
        of it is left behind), and every later one is answered from memory
        with the same bytes."""
        slack = 1 << 20
        with small_file_system(self, self.mount, (1 << 30) + slack), \
                Foldweb(self.site, env={"TMPDIR": self.mount}) as s:
            day = os.path.join(self.mount, "Vantre.tmp", "foldweb", time.strftime("%Y%m%d"))
            os.makedirs(day, mode=0o700)
            os.chmod(os.path.join(self.mount, "Vantre.tmp"), 0o700)
            os.chmod(os.path.dirname(day), 0o700)
            earlier = b"<html>an earlier run's page</html>"
            names = ["%d_%04d.htm" % (s.port, n) for n in range(1, 9)]
            for name in names[2:]:
                with open(os.path.join(day, name), "wb") as f:
                    f.write(earlier)
            bodies = [self.expect_page(s, "/many/") for _ in names]
            self.assertGreater(len(bodies[0]), 256 * 1024)
            # The same page each time, but for the moment it names.
            self.assertEqual({untimed(b) for b in bodies}, {untimed(bodies[0])})
            # Two pages fit in the room above 1 GiB; the third is given up
            # in its second piece.
            self.assertEqual(read(os.path.join(day, names[0])), bodies[0])
            self.assertEqual(read(os.path.join(day, names[1])), bodies[1])
            for name in names[2:]:
                self.assertEqual(read(os.path.join(day, name)), earlier, name)
            self.assertEqual(sorted(os.listdir(day)), sorted(names))
            line = s.err.wait_for(lambda l: shown(l).startswith("foldweb: the disk of "))
            self.assertIn("would have less than 1 GiB or 5 % free", line)
            self.assertEqual(s.stop(), 0)
            self.assertEqual([l for l in s.err.lines if "foldweb:" in l], [line])

    def test_one_run_keeps_at_most_1_gib_of_pages(self):
        """Pages asked for as fast as one pipelined connection can: once
        the run has kept 1 GiB, every further page is answered whole and
        not kept, with one line when that starts."""
        budget = 1 << 30
        with small_file_system(self, self.mount, 3 * budget), \
                Foldweb(self.site, env={"TMPDIR": self.mount}) as s:
            said = lambda: any("its limit of 1 GiB of index pages" in l for l in s.err.lines)
            started = time.monotonic()
            bodies = pipelined_pages(s, "/many/", count=4000, stop=said)
            took = time.monotonic() - started
            kept = self.kept_files(self.mount)
            kept_bytes = sum(os.path.getsize(f) for f in kept)
            page = len(bodies[0])
            self.assertTrue(said(), "no line after %d pages in %.1f s" % (len(bodies), took))
            self.assertLessEqual(kept_bytes, budget)
            self.assertGreater(kept_bytes, budget - page)
            self.assertEqual(kept_bytes, len(kept) * page)
            self.assertGreater(len(bodies), len(kept))
            self.assertEqual({len(b) for b in bodies}, {page})
            self.assertTrue(bodies[-1].endswith(b"</html>"))
            # Later pages are answered, and not kept.
            more = pipelined_pages(s, "/many/", count=20)
            self.assertEqual(len(self.kept_files(self.mount)), len(kept))
            self.assertEqual({len(b) for b in more}, {page})
            self.assertEqual(s.stop(), 0)
            self.assertEqual(len([l for l in s.err.lines if "foldweb:" in l]), 1, s.err.lines[-5:])


if __name__ == "__main__":
    unittest.main()
