#!/usr/bin/env python3
"""Whole-process memory of a plot of a large data set, as a person makes it.

The real `velquo` runs a command file of its command line (with the self-check,
so it ends by itself once the file has run and its window has been drawn and
grabbed). The file makes data set 1 of N points (x and y, 16 N bytes) and plots
it in a 2-D diagram whose axes the program scales to the data; the same file
without the ADDCURVE line is the baseline. Rounds alternate between the two;
the row reports the medians of the peak resident sizes (the whole process, from
the kernel's account of the ended child) and

    over_data = (data + peak with the plot - peak without) / data    (goal 1.2)

Usage: bench/plot_memory.py [--velquo build/app/velquo/velquo] [--points N]
                            [--rounds R]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def command_file(folder, points, plotted):
    lines = [
        "DIM(DS(1), %d)" % points,
        "FILL(DS(1).X(), 0, 100, 0)",
        "FILL(DS(1).Y(), 0, 1, -1)",
        "HANDLE P = PLOT()",
        "?P.ADDDIAG(2)",
    ]
    if plotted:
        # A data set's curve is linked to the set (a curve made from two
        # arrays gets copies of them, as ADDCURVE defines it).
        lines += ["?P.ADDCURVE(1)", "?P.SETCURVECOLOR(2)"]
    path = os.path.join(folder, "plot_%s.dcm" % ("on" if plotted else "off"))
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return path


def peak_mb(velquo, folder, script):
    """Runs the program on the file; its peak resident size in MB and its output."""
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["XDG_CONFIG_HOME"] = folder
    env["HOME"] = folder
    env["VELQUO_SELFCHECK"] = os.path.join(folder, "shot.png")
    child = subprocess.Popen([velquo, script], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    out = child.stdout.read().decode("utf-8", "replace")
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss / 1024.0, out, child.returncode


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--velquo", default=os.path.join(top, "build", "app", "velquo", "velquo"))
    parser.add_argument("--points", type=int, default=10_000_000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        scripts = {p: command_file(folder, args.points, p) for p in (False, True)}
        peaks = {False: [], True: []}
        for _ in range(args.rounds):
            for plotted in (False, True):
                mb, out, code = peak_mb(args.velquo, folder, scripts[plotted])
                if code != 0 or "box:" in out or (plotted and "curves 1" not in out):
                    sys.exit("the run failed (exit %d):\n%s" % (code, out))
                peaks[plotted].append(mb)
    data_mb = 16.0 * args.points / 1048576.0
    without = statistics.median(peaks[False])
    with_plot = statistics.median(peaks[True])
    over = (data_mb + with_plot - without) / data_mb
    print("points %d data %.1f MB; peak without plot %.1f MB (%s), with plot %.1f MB (%s)"
          % (args.points, data_mb, without, " ".join("%.0f" % v for v in peaks[False]),
             with_plot, " ".join("%.0f" % v for v in peaks[True])))
    print("over_data %.3f (goal 1.2)" % over)


if __name__ == "__main__":
    main()
