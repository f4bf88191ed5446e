#!/usr/bin/env python3
"""Runs zonalyze_bench and prints each image pass against two references of the same run.

The machine the benchmarks run on may be busy, so every figure is taken against a reference
measured in the same run: the memcpy of the same frame (Memcpy/<W>x<H>, Memcpy32 for the 32-bit
passes), and a triad a = b + s*c over arrays as large as the pass's buffers
(Triad/<W>x<H>/<F>B/<threading>, F the pass's footprint_per_pixel). A pass's bandwidth is the
bytes it must move per pixel (its bytes_per_pixel counter) times the pixels over its time; its
share of the triad's bandwidth is the yardstick that does not depend on the C library's memcpy.
The repetitions of a run are interleaved at random, and the whole run is repeated: a figure is
the median over the runs, with the smallest and largest run beside it. Times are medians of a
run's repetitions, in ms.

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

# Last round's targets against memcpy (pass, size, threading, largest ratio), held at 4K.
MEMCPY_TARGETS = [
    ("AddFrame", "3840x2160", "one-thread", 1.5),
    ("AddFrame", "3840x2160", "pool", 1.0),
    ("SetFromDib", "3840x2160", "one-thread", 1.5),
    ("RenderLevels", "3840x2160", "one-thread", 1.5),
    ("Sample", "3840x2160", "one-thread", 15.0),
    ("Sample", "3840x2160", "pool", 8.0),
]

# Bandwidth targets: pass, size, threading, smallest share of the triad's bandwidth.
TRIAD_TARGETS = [(p, z, "one-thread", 0.8)
                 for p in ("AddFrame", "SetFromDib", "ShowAndAdd")
                 for z in ("1920x1080", "3840x2160")]

# The passes the pool must never make slower, at any size.
POOL_PASSES = ["SetFromDib", "AddFrame", "ShowAndAdd", "RenderLevels", "Sample", "SetFromDib32",
               "AddFrame32"]

ORDER = ["SetFromDib", "AddFrame", "ShowAndAdd", "RenderLevels", "FindMirror", "ScanZones",
         "Sample", "SetFromDib32", "AddFrame32"]

PASS = re.compile(r"^(?P<pass>[A-Za-z]+?)(?P<bits>32)?/(?P<size>\d+x\d+)/(?P<mode>one-thread|pool)$")
TRIAD = re.compile(r"^Triad/(?P<size>\d+x\d+)/(?P<fp>\d+)B/(?P<mode>one-thread|pool)$")


def run_once(bench, repetitions, min_time, pattern):
    out = subprocess.run(
        [bench, "--benchmark_filter=" + pattern, "--benchmark_format=json",
         "--benchmark_min_time=%g" % min_time,
         "--benchmark_repetitions=%d" % repetitions, "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true"],
        check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    medians, counters = {}, {}
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        medians[b["run_name"]] = b["real_time"] * scale[b["time_unit"]]
        counters[b["run_name"]] = {k: b[k] for k in ("bytes_per_pixel", "footprint_per_pixel")
                                   if k in b}
    return medians, counters


def spread(values):
    return statistics.median(values), min(values), max(values)


def pixels_of(size):
    w, h = size.split("x")
    return int(w) * int(h)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--bench", default="build/zonalyze_bench")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--repetitions", type=int, default=5)
    ap.add_argument("--min-time", type=float, default=0.2, help="seconds per repetition")
    ap.add_argument("--filter", default=r"^(Memcpy|Memcpy32|Triad|SetFromDib|AddFrame|ShowAndAdd|"
                                        r"RenderLevels|FindMirror|ScanZones|Sample|SetFromDib32|"
                                        r"AddFrame32)/")
    args = ap.parse_args()

    times = defaultdict(list)    # name -> median ms of each run
    ratios = defaultdict(list)   # name -> ratio to memcpy of each run
    gbps = defaultdict(list)     # name -> GB/s of each run
    shares = defaultdict(list)   # name -> share of the triad's bandwidth of each run
    pool_over_one = defaultdict(list)  # "<pass>/<size>" -> pool time over one-thread time
    for i in range(args.runs):
        print("run %d of %d ..." % (i + 1, args.runs), file=sys.stderr)
        medians, counters = run_once(args.bench, args.repetitions, args.min_time, args.filter)

        def bandwidth(name, size):
            c = counters.get(name, {})
            if "bytes_per_pixel" not in c:
                return None
            return c["bytes_per_pixel"] * pixels_of(size) / (medians[name] * 1e-3) / 1e9

        for name, ms in medians.items():
            times[name].append(ms)
            t = TRIAD.match(name)
            if t:
                gbps[name].append(bandwidth(name, t["size"]))
                continue
            m = PASS.match(name)
            if not m:
                continue
            ref = "Memcpy%s/%s" % (m["bits"] or "", m["size"])
            if ref in medians:
                ratios[name].append(ms / medians[ref])
            bw = bandwidth(name, m["size"])
            if bw is not None:
                gbps[name].append(bw)
                fp = counters[name].get("footprint_per_pixel")
                triad = "Triad/%s/%dB/%s" % (m["size"], fp, m["mode"])
                if triad in medians:
                    shares[name].append(bw / bandwidth(triad, m["size"]))
            if m["mode"] == "pool":
                one = name.rsplit("/", 1)[0] + "/one-thread"
                if one in medians:
                    pool_over_one["%s%s/%s" % (m["pass"], m["bits"] or "", m["size"])].append(
                        ms / medians[one])
        for name in medians:
            m = re.match(r"^Memcpy(32)?/(\d+x\d+)$", name)
            if m:
                gbps[name].append(bandwidth(name, m[2]))

    def size_of(name):
        return name.split("/")[1]

    print("| benchmark | median ms (runs: min .. max) | × memcpy | GB/s | share of the triad |")
    print("|---|---|---|---|---|")
    for name in sorted(times, key=lambda n: (pixels_of(size_of(n)), n)):
        cell = "%.3f (%.3f .. %.3f)" % spread(times[name])
        r = "%.2f (%.2f .. %.2f)" % spread(ratios[name]) if name in ratios else ""
        g = "%.1f" % statistics.median(gbps[name]) if gbps.get(name) else ""
        s = "%.0f %% (%.0f .. %.0f)" % tuple(100 * v for v in spread(shares[name])) \
            if name in shares else ""
        print("| %s | %s | %s | %s | %s |" % (name, cell, r, g, s))

    sizes = sorted({size_of(n) for n in times}, key=pixels_of)
    rows = sorted({n.split("/")[0] + "/" + n.split("/")[2] for n in times if PASS.match(n)},
                  key=lambda r: (ORDER.index(r.split("/")[0]) if r.split("/")[0] in ORDER
                                 else len(ORDER), r))

    def table(title, reference, cell_of):
        print()
        print(title)
        print()
        print("| | " + " | ".join(z.replace("x", "×") for z in sizes) + " |")
        print("|---" * (len(sizes) + 1) + "|")
        print(reference)
        for row in rows:
            pas, mode = row.split("/")
            cells = [cell_of("%s/%s/%s" % (pas, z, mode)) for z in sizes]
            if any(cells):
                print("| `%s` %s | %s |" % (pas, mode, " | ".join(cells)))

    # The memcpy table: wall time, ratio to the memcpy of the same run.
    ref = ["%.3f ms" % statistics.median(times["Memcpy/" + z]) if "Memcpy/" + z in times else ""
           for z in sizes]
    table("Against memcpy (wall time, × the memcpy of the same run):",
          "| `memcpy` of the 24-bit frame | " + " | ".join(ref) + " |",
          lambda n: "%.3f ms (%.2f×)" % (statistics.median(times[n]), statistics.median(ratios[n]))
          if n in ratios else "")

    # The bandwidth table: GB/s moved, share of the triad over the same footprint.
    triads = []
    for z in sizes:
        cands = ["Triad/%s/%dB/one-thread" % (z, fp) for fp in (7, 11)]
        triads.append(" / ".join("%.1f" % statistics.median(gbps[c]) for c in cands
                                 if gbps.get(c)))
    table("Bandwidth (GB/s the pass must move, share of the triad over its footprint in the same "
          "run):",
          "| triad, one thread, 7 / 11 B of buffers a pixel | " + " | ".join(
              t + " GB/s" if t else "" for t in triads) + " |",
          lambda n: "%.1f GB/s (%.0f %%)" % (statistics.median(gbps[n]),
                                             100 * statistics.median(shares[n]))
          if n in shares else "")

    print()
    print("| target | median (runs: min .. max) | met |")
    print("|---|---|---|")
    for pas, size, mode, limit in TRIAD_TARGETS:
        name = "%s/%s/%s" % (pas, size, mode)
        if name in shares:
            med, lo, hi = spread(shares[name])
            print("| %s ≥ %.0f %% of the triad | %.0f %% (%.0f .. %.0f) | %s |" % (
                name, 100 * limit, 100 * med, 100 * lo, 100 * hi, "yes" if med >= limit else "no"))
    for pas, size, mode, limit in MEMCPY_TARGETS:
        name = "%s/%s/%s" % (pas, size, mode)
        if name in ratios:
            med, lo, hi = spread(ratios[name])
            print("| %s ≤ %.1f × memcpy | %.2f (%.2f .. %.2f) | %s |" % (
                name, limit, med, lo, hi, "yes" if med <= limit else "no"))
    for z in sizes:
        for pas in POOL_PASSES:
            key = "%s/%s" % (pas, z)
            if key in pool_over_one:
                med, lo, hi = spread(pool_over_one[key])
                print("| %s pool ÷ one-thread ≤ 1 | %.2f (%.2f .. %.2f) | %s |" % (
                    key, med, lo, hi, "yes" if med <= 1.0 else "no"))
    print()
    print("Below kMinSharedPixels (src/imaging/RowBands.h) a pass runs on the calling thread "
          "whatever the setting, so at 640x480 pool and one-thread run the same code: their "
          "ratio is the noise of the run.")


if __name__ == "__main__":
    main()
