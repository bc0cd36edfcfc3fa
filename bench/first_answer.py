#!/usr/bin/env python3
"""How soon foldweb answers the browser it opens, while the opener is slow.

    bench/first_answer.py FOLDWEB FOLDER [RUNS]

A cold browser keeps xdg-open running while it starts. The fake xdg-open put
first on PATH here stands for it: it fetches the address it is handed, notes
when it asked and when the answer came, and then stays for 5 s. Each run
starts FOLDWEB on FOLDER with its own TMPDIR and HOME and prints two figures:
the time from foldweb's start to that first answer, and from the opener's
request to its answer. The last line gives the median of each over RUNS
(default 3) runs.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

OPENER = """#!{python}
import os, sys, time, urllib.request
asked = time.monotonic()
with urllib.request.urlopen(sys.argv[1], timeout=30) as answer:
    answer.read()
answered = time.monotonic()
with open({record!r}, "w") as f:
    f.write("%d %r %r\\n" % (os.getpid(), asked, answered))
time.sleep(5)
"""


def one_run(foldweb, folder, work):
    bindir = os.path.join(work, "bin")
    tmpdir = os.path.join(work, "tmp")
    os.makedirs(bindir)
    os.makedirs(tmpdir)
    record = os.path.join(work, "opener.txt")
    opener = os.path.join(bindir, "xdg-open")
    with open(opener, "w") as f:
        f.write(OPENER.format(python=sys.executable, record=record))
    os.chmod(opener, 0o755)
    env = dict(os.environ, TMPDIR=tmpdir, HOME=work, PATH=bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
    started = time.monotonic()
    errors = open(os.path.join(work, "stderr.txt"), "w+b")
    proc = subprocess.Popen([foldweb, folder], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=errors)
    try:
        deadline = started + 20
        while not os.path.exists(record) or os.path.getsize(record) == 0:
            if time.monotonic() > deadline or proc.poll() is not None:
                errors.seek(0)
                raise SystemExit("first_answer.py: the opener got no answer (foldweb status %r, stderr %r)"
                                 % (proc.poll(), errors.read().decode("utf-8", "replace")))
            time.sleep(0.005)
        time.sleep(0.01)  # the line is written whole; let it land
        with open(record) as f:
            pid, asked, answered = f.read().split()
        try:
            os.kill(int(pid), signal.SIGKILL)
        except ProcessLookupError:
            pass
        return (float(answered) - started) * 1000, (float(answered) - float(asked)) * 1000
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    foldweb, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    from_start, from_request = [], []
    for i in range(runs):
        work = tempfile.mkdtemp(prefix="foldweb-first-answer-")
        try:
            start_ms, request_ms = one_run(foldweb, folder, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        from_start.append(start_ms)
        from_request.append(request_ms)
        print("run %d: first answer %.0f ms after foldweb's start, %.0f ms after the opener asked"
              % (i + 1, start_ms, request_ms))
    print("median: first answer %.0f ms after foldweb's start, %.0f ms after the opener asked"
          % (statistics.median(from_start), statistics.median(from_request)))


if __name__ == "__main__":
    main()
