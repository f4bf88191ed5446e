#!/usr/bin/env python3
"""Runs zonalyze_bench and prints each image pass as a ratio to the memcpy of the same frame.

The machine the benchmarks run on may be busy, so every figure is a ratio to Memcpy/<W>x<H> of
the same run (Memcpy32 for the 32-bit passes), the repetitions of a run are interleaved at
random, and the whole run is repeated: a ratio is given as the median over the runs, with the
smallest and largest run beside it. Times are medians of a run's repetitions, in ms.

  bench/ratios.py [--bench build/zonalyze_bench] [--runs 3] [--repetitions 5] [--min-time 0.2]
                  [--filter REGEX]
"""
import argparse
import json
import re
import statistics
import subprocess
import sys
from collections import defaultdict

# The targets: pass, size, threading, largest ratio to memcpy.
TARGETS = [
    ("AddFrame", "1920x1080", "one-thread", 1.5),
    ("AddFrame", "3840x2160", "one-thread", 1.5),
    ("AddFrame", "1920x1080", "pool", 1.0),
    ("AddFrame", "3840x2160", "pool", 1.0),
    ("SetFromDib", "640x480", "one-thread", 1.5),
    ("SetFromDib", "1920x1080", "one-thread", 1.5),
    ("SetFromDib", "3840x2160", "one-thread", 1.5),
    ("RenderLevels", "640x480", "one-thread", 1.5),
    ("RenderLevels", "1920x1080", "one-thread", 1.5),
    ("RenderLevels", "3840x2160", "one-thread", 1.5),
    ("Sample", "3840x2160", "one-thread", 15.0),
    ("Sample", "3840x2160", "pool", 8.0),
]

PASS = re.compile(r"^(?P<pass>[A-Za-z]+?)(?P<bits>32)?/(?P<size>\d+x\d+)/(?P<mode>one-thread|pool)$")
MEMCPY = re.compile(r"^Memcpy(?P<bits>32)?/(?P<size>\d+x\d+)$")


def run_once(bench, repetitions, min_time, pattern):
    out = subprocess.run(
        [bench, "--benchmark_filter=" + pattern, "--benchmark_format=json",
         "--benchmark_min_time=%g" % min_time,
         "--benchmark_repetitions=%d" % repetitions, "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true"],
        check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    medians = {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        medians[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]
    return medians


def spread(values):
    return statistics.median(values), min(values), max(values)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--bench", default="build/zonalyze_bench")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--repetitions", type=int, default=5)
    ap.add_argument("--min-time", type=float, default=0.2, help="seconds per repetition")
    ap.add_argument("--filter", default=r"^(Memcpy|Memcpy32|SetFromDib|AddFrame|RenderLevels|"
                                        r"FindMirror|ScanZones|Sample|SetFromDib32|AddFrame32)/")
    args = ap.parse_args()

    times = defaultdict(list)   # name -> median ms of each run
    ratios = defaultdict(list)  # name -> ratio of each run
    for i in range(args.runs):
        print("run %d of %d ..." % (i + 1, args.runs), file=sys.stderr)
        medians = run_once(args.bench, args.repetitions, args.min_time, args.filter)
        for name, ms in medians.items():
            times[name].append(ms)
            m = PASS.match(name)
            if m:
                ref = "Memcpy%s/%s" % (m["bits"] or "", m["size"])
                if ref in medians:
                    ratios[name].append(ms / medians[ref])

    def pixels(name):
        w, h = name.split("/")[1].split("x")
        return int(w) * int(h)

    print("| benchmark | median ms (runs: min .. max) | × memcpy (runs: min .. max) |")
    print("|---|---|---|")
    for name in sorted(times, key=lambda n: (pixels(n), n)):
        t = spread(times[name])
        cell = "%.3f (%.3f .. %.3f)" % t
        r = "%.2f (%.2f .. %.2f)" % spread(ratios[name]) if name in ratios else ""
        print("| %s | %s | %s |" % (name, cell, r))

    # The README's table: a row per pass and threading, a column per frame size.
    sizes = sorted({n.split("/")[1] for n in times}, key=lambda z: pixels("x/" + z))
    print()
    print("| | " + " | ".join(z.replace("x", "×") for z in sizes) + " |")
    print("|---" * (len(sizes) + 1) + "|")
    ref = ["%.3f ms" % statistics.median(times["Memcpy/" + z]) if "Memcpy/" + z in times else ""
           for z in sizes]
    print("| `memcpy` of the 24-bit frame | " + " | ".join(ref) + " |")
    order = ["SetFromDib", "AddFrame", "RenderLevels", "FindMirror", "ScanZones", "Sample",
             "SetFromDib32", "AddFrame32"]
    rows = sorted({n.split("/")[0] + "/" + n.split("/")[2] for n in ratios},
                  key=lambda r: (order.index(r.split("/")[0]) if r.split("/")[0] in order
                                 else len(order), r))
    for row in rows:
        pas, mode = row.split("/")
        cells = []
        for z in sizes:
            name = "%s/%s/%s" % (pas, z, mode)
            if name in ratios:
                cells.append("%.3f ms (%.2f×)" % (statistics.median(times[name]),
                                                  statistics.median(ratios[name])))
            else:
                cells.append("")
        print("| `%s` %s | %s |" % (pas, mode, " | ".join(cells)))

    print()
    print("| target | × memcpy (runs: min .. max) | met |")
    print("|---|---|---|")
    for pas, size, mode, limit in TARGETS:
        name = "%s/%s/%s" % (pas, size, mode)
        if name not in ratios:
            continue
        med, lo, hi = spread(ratios[name])
        print("| %s ≤ %.1f | %.2f (%.2f .. %.2f) | %s |" % (name, limit, med, lo, hi,
                                                            "yes" if med <= limit else "no"))
    for size in ("640x480",):
        for pas in ("SetFromDib", "AddFrame", "RenderLevels", "Sample"):
            one, pool = "%s/%s/one-thread" % (pas, size), "%s/%s/pool" % (pas, size)
            if one in times and pool in times:
                q = [p / o for p, o in zip(times[pool], times[one])]
                med, lo, hi = spread(q)
                print("| %s pool ÷ one-thread ≤ 1 | %.2f (%.2f .. %.2f) | %s |" % (
                    pool.rsplit("/", 1)[0], med, lo, hi, "yes" if med <= 1.0 else "no"))
    print()
    print("Below kMinSharedPixels (src/imaging/RowBands.h) a pass runs on the calling thread "
          "whatever the setting, so at 640x480 pool and one-thread run the same code: their "
          "ratio is the noise of the run.")


if __name__ == "__main__":
    main()
