"""Runs the built foldweb.exe under Wine the way a Windows user does.

The program comes from $FOLDWEB_BINARY (the .exe), Wine's loader from
$FOLDWEB_WINE64 (default /usr/lib/wine/wine64). The Wine environment
(prefix, display, one persistent wineserver) is scripts/wine-env's: these
tests never change TMPDIR, which Wine finds its server through. Each run gets
its own Windows temporary folder through FOLDWEB_TEST_TMP, and a fake
xdg-open first on the Unix PATH records the address Wine's browser launcher
hands it.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import foldweb_run  # noqa: E402

BINARY = os.environ.get("FOLDWEB_BINARY", "")
WINE64 = os.environ.get("FOLDWEB_WINE64", "/usr/lib/wine/wine64")

FAKE_OPENER = """#!/bin/sh
printf '%s\\n' "$@" >> "{record}"
"""


def windows_path(unix_path):
    """The path as Windows programs under Wine see it: drive Z: is /."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def wine(*args, timeout=60):
    """Runs a Wine program to its end; (exit status, stdout, stderr)."""
    done = subprocess.run([WINE64, *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


class Lines(foldweb_run.Lines):
    """The Linux suite's line collector, with Wine's slower start allowed for."""

    def wait_for(self, predicate, timeout=20.0):
        return super().wait_for(predicate, timeout)


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class WinFoldweb:
    """One foldweb.exe under Wine. Use as a context manager."""

    def __init__(self, *args, program=None, cwd=None, stdin=subprocess.DEVNULL, opener=FAKE_OPENER):
        if not BINARY:
            raise RuntimeError("FOLDWEB_BINARY is not set")
        self.home = tempfile.mkdtemp(prefix="foldweb-e2e-win-")
        self.tmpdir = os.path.join(self.home, "tmp")
        self.bindir = os.path.join(self.home, "bin")
        os.makedirs(self.tmpdir)
        os.makedirs(self.bindir)
        self.opener_record = os.path.join(self.home, "opened.txt")
        opener_path = os.path.join(self.bindir, "xdg-open")
        with open(opener_path, "w") as f:
            f.write(opener.format(record=self.opener_record))
        os.chmod(opener_path, 0o755)
        env = dict(os.environ)
        env.update({"PATH": self.bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                    "FOLDWEB_TEST_TMP": windows_path(self.tmpdir), "WINEDEBUG": "-all"})
        self.proc = subprocess.Popen([WINE64, program or BINARY, *args], env=env, stdin=stdin, cwd=cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = Lines(self.proc.stdout)
        self.err = Lines(self.proc.stderr)

    def address(self, timeout=30.0):
        """The address the server printed once it listens."""
        return self.out.wait_for(lambda l: l.startswith("http://127.0.0.1:"), timeout)

    def get(self, path, timeout=20.0):
        """(status, body) of one GET of `path` at the printed address."""
        with urllib.request.urlopen(self.address() + path.lstrip("/"), timeout=timeout) as answer:
            return answer.status, answer.read()

    def opened(self):
        try:
            with open(self.opener_record) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def stop(self):
        """Ends the program as Ctrl+C does; its exit handlers run."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.join()
        self.err.join()
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def trace_records(tmpdir):
    """The trace records under a Windows temporary folder, without the
    files' headers, each as its tab-separated fields."""
    records = []
    for path in sorted(glob.glob(os.path.join(tmpdir, "Vantre.tmp", "_trace_", "WC", "*.txt"))):
        with open(path, "rb") as f:
            data = f.read()
        assert data[:2] == b"\xff\xfe", path
        lines = data[2:].decode("utf-16-le").split("\r\n")
        assert lines[-1] == "", lines
        records += [line.split("\t") for line in lines[1:-1]]
    return records
