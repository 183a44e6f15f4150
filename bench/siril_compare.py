#!/usr/bin/python3
"""Sets the image series work of velquo_bench against siril-cli on the same files.

Makes a series of grey 16-bit FITS light frames with a master dark and flat
(astropy and numpy), then runs the benchmark rows that take them, each of which
runs siril-cli on the same files with as many threads right after its own runs
(calibration, sigma-clipped stack), and the registration row, which makes its
own star fields of the same size. Prints every row's medians and the ratios
ours / siril's for time and peak memory. Without siril-cli only our figures are
printed. Say how loaded the machine was when quoting the figures.

    bench/siril_compare.py [--frames 50] [--width 6000] [--height 4000]
                           [--bench build/bench/velquo_bench] [--folder DIR]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from astropy.io import fits


def write_frame(path, data):
    # Unsigned 16-bit samples: astropy writes them as BITPIX 16 with BZERO 32768.
    fits.PrimaryHDU(data.astype(np.uint16)).writeto(path, overwrite=True)


def make_series(folder, frames, width, height):
    os.makedirs(os.path.join(folder, "masters"), exist_ok=True)
    rng = np.random.default_rng(69)
    dark = 300 + rng.integers(0, 40, (height, width))
    flat = 20000 + rng.integers(0, 3000, (height, width))
    write_frame(os.path.join(folder, "masters", "master_dark.fit"), dark)
    write_frame(os.path.join(folder, "masters", "master_flat.fit"), flat)
    for k in range(1, frames + 1):
        light = 1000 + rng.integers(0, 20000, (height, width))
        # A few outliers for the clipping to reject.
        hot = rng.integers(0, width * height, width * height // 4096)
        light.reshape(-1)[hot] = 60000
        write_frame(os.path.join(folder, "light_%05d.fit" % k), light)


def run_rows(bench, pattern, env):
    out = subprocess.run(
        [bench, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
        env={**os.environ, **env}, capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        return []
    return json.loads(out.stdout).get("benchmarks", [])


def show(rows):
    for row in rows:
        name = row.get("name", "?")
        if row.get("error_occurred"):
            print("%-48s %s" % (name, row.get("error_message", "failed")))
            continue
        ours = row.get("ms_median")
        parts = ["ours %.0f ms" % ours] if ours is not None else []
        if "threads" in row:
            parts.append("%d threads" % row["threads"])
        if "peak_MB" in row:
            parts.append("peak %.0f MB" % row["peak_MB"])
        if "ms_siril" in row:
            parts.append("siril %.0f ms" % row["ms_siril"])
            parts.append("time ratio %.2f" % row["ratio_siril"])
        if "ratio_mem_siril" in row:
            parts.append("memory ratio %.2f (siril %.0f MB)" %
                         (row["ratio_mem_siril"], row["peak_siril_MB"]))
        elif "peak_siril_MB" in row:
            parts.append("siril peak %.0f MB" % row["peak_siril_MB"])
        print("%-48s %s" % (name, ", ".join(parts)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=50)
    parser.add_argument("--width", type=int, default=6000)
    parser.add_argument("--height", type=int, default=4000)
    parser.add_argument("--bench",
                        default=os.path.join(here, "..", "build", "bench", "velquo_bench"))
    parser.add_argument("--folder", help="where the frames are made (kept afterwards)")
    args = parser.parse_args()
    if not os.access(args.bench, os.X_OK):
        sys.exit("no benchmark program at %s (configure with -DVELQUO_BUILD_BENCHMARKS=ON)"
                 % args.bench)
    if shutil.which("siril-cli") is None:
        print("siril-cli is not installed: only our own figures are printed, no ratios")
    folder = args.folder or tempfile.mkdtemp(prefix="velquo_siril_")
    try:
        make_series(folder, args.frames, args.width, args.height)
        show(run_rows(args.bench, "CalibrateSeries", {"VELQUO_CAL_FOLDER": folder}))
        show(run_rows(args.bench, "SigmaClippedStackOfFiles", {"VELQUO_STACK_FILES": folder}))
        show(run_rows(args.bench, "RegisterSeries", {
            "VELQUO_REG_FRAMES": str(args.frames),
            "VELQUO_REG_WIDTH": str(args.width),
            "VELQUO_REG_HEIGHT": str(args.height)}))
    finally:
        if not args.folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
