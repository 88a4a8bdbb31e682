#!/usr/bin/env python3
"""Times the viewer's start-up as its user sees it: from the start of the program to the first
painting of the main window, of the transfer dialog and of the first message box, with a meter port
that cannot be opened (so the transfer dialog's first connection attempt ends in that box).

    scripts/first-paint.py LUMATRACE [RUNS]        (needs a display: run it under xvfb-run)

Qt's painting log (qt.widgets.painting) names each window as it is flushed to the screen; each line
is stamped as it arrives. Prints the median of each time over the runs ("error box made": the box's
first update request, before its first painting), and in how many runs each window was painted
before the box was made."""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(program):
    with tempfile.TemporaryDirectory() as home:
        with open(os.path.join(home, "Lumatrace.ini"), "w") as f:
            f.write("[Ports]\nCom1=%s\n[Communication]\nPort=1\n" % os.path.join(home, "no-such-port"))
        env = dict(os.environ, QT_LOGGING_RULES="qt.widgets.painting=true", QT_MESSAGE_PATTERN="%{message}",
                   XDG_RUNTIME_DIR=home)
        start = time.monotonic()
        p = subprocess.Popen([program, "--home", home], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=env, text=True)
        seen = {}
        try:
            for line in p.stderr:
                now = (time.monotonic() - start) * 1000
                if line.startswith("Flushing QRegion") and "MainFrame" in line:
                    seen.setdefault("main window", now)
                elif line.startswith("Flushing QRegion") and "TransferDlg" in line:
                    seen.setdefault("transfer dialog", now)
                elif "QMessageBox" in line:
                    seen.setdefault("error box made", now)
                    if line.startswith("Drawing"):
                        seen.setdefault("error box", now)
                if "error box" in seen or now > 20000:
                    break
        finally:
            p.kill()
            p.wait()
        return seen


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    results = [one_run(program) for _ in range(runs)]
    for what in ("main window", "transfer dialog", "error box made", "error box"):
        times = [r[what] for r in results if what in r]
        print("  %-16s %s" % (what, "median %7.1f ms (%d of %d runs)" % (statistics.median(times), len(times), runs)
                                if times else "never painted"))
    for what in ("main window", "transfer dialog"):
        before = sum(1 for r in results if what in r and "error box made" in r and r[what] < r["error box made"])
        print("  %s painted before the error box was made in %d of %d runs" % (what, before, runs))


if __name__ == "__main__":
    main()
