"""The first minute of a user, in a real browser: the browser foldweb opens
lands on a live server, a documentation set whose assets carry "?v=" queries
renders styled with its scripts running, and a video address plays in the
tab instead of being downloaded."""
import os
import shutil
import subprocess
import time
import unittest

from chromium import BINARY as CHROMIUM, BrowserCase
from foldweb_run import Foldweb, find_programs, make_tree, scratch_site

# Laid out as documentation generators leave their output: assets under
# _static with a cache-busting query, a search page that reads its query.
DOC_SET = {
    "index.html": """<!doctype html>
<meta charset="utf-8">
<title>Manual</title>
<link rel="stylesheet" href="_static/theme.css?v=4f6a2b1c">
<script src="_static/doctools.js?v=888ff710"></script>
<h1>Manual</h1>
<p><a href="search.html?q=index">Search</a>
""",
    "search.html": """<!doctype html>
<meta charset="utf-8">
<title>Search</title>
<link rel="stylesheet" href="_static/theme.css?v=4f6a2b1c">
<script src="_static/doctools.js?v=888ff710"></script>
<p id="query"></p>
<script>
document.getElementById("query").textContent = new URLSearchParams(location.search).get("q");
</script>
""",
    "_static": {
        "theme.css": "body { background-color: rgb(1, 2, 3); }\n",
        "doctools.js": "window.doctoolsLoaded = true;\n",
    },
}


def make_video(path):
    # H.264 in MP4, the most common video a folder of pages links.
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                    "-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=25",
                    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-an", path],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


class BrowserTest(BrowserCase):
    @classmethod
    def setUpClass(cls):
        if find_programs("ffmpeg"):
            raise unittest.SkipTest("ffmpeg is not installed")
        cls.top, cls.site = scratch_site("foldweb-launch-")
        make_tree(cls.site, DOC_SET)
        make_video(os.path.join(cls.site, "clip.mp4"))
        cls.start(extra_args=("--autoplay-policy=no-user-gesture-required", "--mute-audio"))

    def address(self, path):
        return "http://127.0.0.1:%d/%s" % (self.server.port, path)

    def test_a_doc_set_with_queried_assets_renders_styled_and_runs_its_scripts(self):
        b = self.browser
        b.open(self.address("index.html"))
        self.assertEqual(b.eval("getComputedStyle(document.body).backgroundColor"), "rgb(1, 2, 3)")
        self.assertIs(b.eval("window.doctoolsLoaded === true"), True)
        # The search page is found through its query, and reads it.
        b.open(self.address("search.html?q=index"))
        self.assertEqual(b.eval("document.title"), "Search")
        self.assertEqual(b.eval("document.getElementById('query').textContent"), "index")
        self.assertEqual(b.eval("getComputedStyle(document.body).backgroundColor"), "rgb(1, 2, 3)")
        self.assertIs(b.eval("window.doctoolsLoaded === true"), True)

    def test_a_video_address_plays_in_the_tab(self):
        b = self.browser
        b.open(self.address("clip.mp4"))
        self.assertEqual(b.eval("document.contentType"), "video/mp4")
        probe = ("(() => { const v = document.querySelector('video');"
                 " return v && {time: v.currentTime, width: v.videoWidth,"
                 " error: v.error && v.error.code}; })()")
        deadline = time.monotonic() + 20
        seen = b.eval(probe)
        while (seen is None or seen["time"] < 1) and time.monotonic() < deadline:
            time.sleep(0.1)
            seen = b.eval(probe)
        self.assertIsNotNone(seen, "no video element in the tab")
        self.assertIsNone(seen["error"], seen)
        self.assertEqual(seen["width"], 160, seen)
        self.assertGreaterEqual(seen["time"], 1, seen)


OPENER = """#!/bin/sh
# The user's browser, started by the opener with the address as it would
# be on a desktop where it is not yet running.
timeout 60 {chromium} --headless --no-sandbox --disable-gpu --no-first-run --disable-quic \\
  --disable-background-networking --disable-component-update --disable-sync --disable-dev-shm-usage \\
  --user-data-dir={profile} --dump-dom "$1" > {dom}.part 2> {log}
mv {dom}.part {dom}
"""


class LaunchTest(unittest.TestCase):
    def test_the_browser_it_opens_lands_on_the_index_page(self):
        if not os.access(CHROMIUM, os.X_OK):
            raise AssertionError("%s is missing: scripts/install-deps test installs it" % CHROMIUM)
        top, site = scratch_site("foldweb-launch-")
        self.addCleanup(shutil.rmtree, top, True)
        make_tree(site, {"guide.html": "guide", "docs": {}})
        bindir = os.path.join(top, "bin")
        os.makedirs(bindir)
        dom = os.path.join(top, "dom.html")
        with open(os.path.join(bindir, "xdg-open"), "w") as f:
            f.write(OPENER.format(chromium=CHROMIUM, profile=os.path.join(top, "profile"), dom=dom,
                                  log=os.path.join(top, "chromium.log")))
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        with Foldweb(site, opener_status=None, env={"PATH": bindir + ":" + os.environ["PATH"]}):
            deadline = time.monotonic() + 90
            while not os.path.exists(dom) and time.monotonic() < deadline:
                time.sleep(0.1)
        with open(dom) as f:
            page = f.read()
        # The listing, not the browser's "This site can't be reached".
        self.assertIn('href="guide.html"', page)
        self.assertIn('href="docs/"', page)


if __name__ == "__main__":
    unittest.main()
