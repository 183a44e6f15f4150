#!/usr/bin/env python3
"""Resident memory of the real `velquo` over cycles of everyday work.

The program runs one command file of its command line: a loop whose every
cycle makes a data set, plots it in a new plot window (a plot window has no
save by handle: the file would stop at the error box of that request; it is
marked unchanged, so that its close asks nothing), fits
the data set in a fit window (iterating) and saves the fit, makes an image
window and exports its image, shows the data set in a data view, saves and
exports the data set and reads it back, and closes every window it opened.
After the cycles named by --marks the file writes a mark file and pauses; the
script then reads the process's resident size from the kernel. A closed window
gives its memory back, so the size after the last mark stays within a few MB
of the size after the first:

    growth = (RSS at the last mark - RSS at the first) / (cycles between)

Usage: bench/cycle_memory.py [--velquo build/app/velquo/velquo]
                             [--marks 10,100] [--timeout 600]
Prints one line per mark and the growth per cycle; exits with 1 when the
program did not reach a mark in time.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time


def command_file(folder, marks):
    d = folder.replace("\\", "/")
    last = max(marks)
    lines = [
        "VAR I = 0",
        "HANDLE P", "HANDLE F", "HANDLE B", "HANDLE V",
        "WHILE (I < %d) {" % last,
        "  DIM(DS(1), 500)",
        "  FILL(DS(1).X(), 0, 10, 0)",
        "  Y1 = 1.5 * EXP(-(X1 - 4) * (X1 - 4) / 0.8) + 0.01 * SIN(17 * X1)",
        "  P = PLOT()",
        "  P.ADDDIAG(2)",
        "  P.ADDCURVE(1)",
        "  P.SETDIRTY(0)",
        "  P.CLOSE()",
        "  F = FIT()",
        "  F.SETDATA(DS(1))",
        "  F.SETMODEL(3, 1)",
        "  F.SETPARAM(1, 1)",
        "  F.SETPARAM(2, 3.5)",
        "  F.SETPARAM(3, 1)",
        "  F.ITERATE(30, 1e-10)",
        # Mode 1 (replace the file of the cycle before, mode 0 would ask) and
        # no comment dialog, as for the data set's save below.
        '  F.SAVEAS("%s/fit.fmo", 1, 0)' % d,
        "  F.CLOSE()",
        "  B = IMAGE()",
        "  B.DIM(160, 120, 0)",
        # The exports ask before they replace a file: the last cycle's goes first.
        '  DELETE("%s/bild.png")' % d,
        '  B.SAVEIMG("%s/bild.png")' % d,
        "  B.SETDIRTY(0)",
        "  B.CLOSE()",
        "  V = VIEW(1)",
        "  V.CLOSE()",
        '  DS(1).SAVEAS("%s/daten.xdf", 1, 0)' % d,
        '  DELETE("%s/daten.txt")' % d,
        '  DS(1).SAVETXT("%s/daten.txt")' % d,
        # Its first record by number: a file of several asks which to read.
        '  DS(1).OPEN("%s/daten.xdf", 1)' % d,
        "  I = I + 1",
    ]
    for m in marks:
        lines += [
            "  IF (I == %d) {" % m,
            '    "%d".SAVEAS("%s/mark_%d.txt")' % (m, d, m),
            "    PAUSE(2500)",
            "  }",
        ]
    lines += ["}"]
    path = os.path.join(folder, "zyklen.dcm")
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return path


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def program_pid(wrapper):
    """The program's process id under the timeout wrapper."""
    with open("/proc/%d/task/%d/children" % (wrapper, wrapper)) as f:
        children = f.read().split()
    return int(children[0]) if children else wrapper


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--velquo", default=os.path.join(top, "build/app/velquo/velquo"))
    parser.add_argument("--marks", default="10,100")
    parser.add_argument("--timeout", type=float, default=600)
    args = parser.parse_args()
    marks = sorted({int(m) for m in args.marks.split(",")})

    with tempfile.TemporaryDirectory(prefix="velquo_cycles_") as folder:
        script = command_file(folder, marks)
        env = dict(os.environ)
        env["QT_QPA_PLATFORM"] = "offscreen"
        env["XDG_CONFIG_HOME"] = folder
        env["HOME"] = folder
        # Started through coreutils' timeout (a process group of its own): run
        # straight from this script's process group the program did not start
        # its file.
        child = subprocess.Popen(["timeout", str(int(args.timeout) + 60), args.velquo, script],
                                 env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sizes = {}
        deadline = time.monotonic() + args.timeout
        try:
            for m in marks:
                mark = os.path.join(folder, "mark_%d.txt" % m)
                while not os.path.exists(mark):
                    if child.poll() is not None or time.monotonic() > deadline:
                        print("no mark after cycle %d (program %s)" %
                              (m, "ended" if child.poll() is not None else "still running"))
                        return 1
                    time.sleep(0.05)
                # The file pauses after its mark: the size settles meanwhile.
                time.sleep(1.0)
                sizes[m] = resident_mb(program_pid(child.pid))
                print("after cycle %4d: RSS %8.1f MB" % (m, sizes[m]), flush=True)
        finally:
            # The wrapper's end would leave the program running on its own.
            try:
                program = program_pid(child.pid)
                if program != child.pid:
                    os.kill(program, signal.SIGKILL)
            except (OSError, ValueError):
                pass
            child.kill()
            child.wait()
    first, last = marks[0], marks[-1]
    if last > first:
        growth = (sizes[last] - sizes[first]) / (last - first)
        print("growth from cycle %d to %d: %.1f MB in all, %.3f MB per cycle" %
              (first, last, sizes[last] - sizes[first], growth))
    return 0


if __name__ == "__main__":
    sys.exit(main())
