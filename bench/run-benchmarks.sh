#!/usr/bin/env bash
# Builds the benchmarks of the portable core (the bench preset: optimised, no sanitizers),
# runs them once and prints their figures, then the targets: cutting and scanning the
# longest command line in under 200 microseconds, and at least 1000 times faster than
# reading the line again from its start for every parameter. Exits non-zero when a
# target is missed. Arguments go to the benchmark program (e.g. --benchmark_filter=Cut).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

results=build/bench/results.json
build/bench/bench/popnote_benchmarks --benchmark_out="$results" --benchmark_out_format=json "$@"

/usr/bin/python3 - "$results" <<'PYTHON'
import json
import re
import sys

LONG_LINE_LIMIT = 200e-6  # seconds
SPEED_UP_TARGET = 1000

SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

with open(sys.argv[1]) as results_file:
    results = json.load(results_file)

failed = [b["name"] for b in results["benchmarks"] if b.get("error_occurred")]
if failed:
    sys.exit("benchmarks that failed: " + ", ".join(failed))

# CPU time per pass in seconds, by name; the median where a case was repeated.
cpu = {}
for b in results["benchmarks"]:
    seconds = b["cpu_time"] * SECONDS[b["time_unit"]]
    name = re.sub(r"/(repeats|iterations):\d+", "", b["run_name"])
    if b.get("aggregate_name") == "median":
        cpu[name] = seconds
    elif b["run_type"] == "iteration" and b.get("repetitions", 1) <= 1:
        cpu.setdefault(name, seconds)


def shown(seconds):
    for unit, size in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= size:
            return "%.3g %s" % (seconds / size, unit)
    return "%.3g ns" % (seconds / 1e-9)


print("\nCPU time per pass (median of the repetitions where repeated):")
for name, seconds in cpu.items():
    print("  %-45s %10s" % (name, shown(seconds)))

long_line = cpu.get("BM_CutAndScanLongestLine")
reference = cpu.get("BM_SearchAndScanLongestLine")
if long_line is None or reference is None:
    print("\nthe longest-line cases did not run (filtered out?): no targets checked")
    sys.exit(0)

speed_up = reference / long_line
missed = []
print("\nLongest line, cut and scanned:   %s (target: under %s)"
      % (shown(long_line), shown(LONG_LINE_LIMIT)))
print("Re-read from the start for each: %s" % shown(reference))
print("Speed-up:                        %.0fx (target: at least %dx)" % (speed_up, SPEED_UP_TARGET))
if long_line >= LONG_LINE_LIMIT:
    missed.append("the longest line takes %s" % shown(long_line))
if speed_up < SPEED_UP_TARGET:
    missed.append("the speed-up is only %.0fx" % speed_up)
if missed:
    sys.exit("TARGET MISSED: " + "; ".join(missed))
print("Targets met.")
PYTHON
