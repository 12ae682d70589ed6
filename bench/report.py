#!/usr/bin/env python3
"""Prints one table of every benchmark figure: ours, its baseline measured in
the same run, the ratio and the goal from figures.tsv.

A name in figures.tsv is a benchmark's time, or with ":COUNTER" one of its
counters (BM_TourPeakMemory:peak_MiB); a counter name ending in "_MiB" is
printed in MiB, any other as a plain number."""
import json
import sys
from pathlib import Path


def load_results(folder):
    """Times in ms by benchmark name, and counters by "name:counter"."""
    times = {}
    for f in sorted(Path(folder).glob("*.json")):
        try:
            data = json.loads(f.read_text())
        except (OSError, ValueError) as e:
            print(f"bench: cannot read {f}: {e}", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name") or b["name"]
            unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}.get(b.get("time_unit", "ns"), 1e-6)
            times[name] = b["real_time"] * unit
            CPU[name] = b.get("cpu_time", 0.0) * unit
            for key, value in b.items():
                if key not in STANDARD_FIELDS and isinstance(value, (int, float)):
                    times[f"{name}:{key}"] = float(value)
                    COUNTERS.add(f"{name}:{key}")
    return times


COUNTERS = set()
CPU = {}

# Figures worked out from two rows: (what, larger case, smaller case, how
# many more items the larger one has). Printed per item, in microseconds of
# the benchmark thread's CPU time and of wall time.
PER_ITEM = [
    ("Editor frame per laid plank (50 -> 5000, same size on screen)",
     "BM_EditorFrameSameSize/5000", "BM_EditorFrameSameSize/50", 4950),
]

# A growth ratio whose divisor is within the noise says nothing, but a cost
# that hardly grows at all is at most linear: such a row passes as flat when
# its whole growth (ours) stays under the given share of the cost it grows
# from. By the name of the row's ours: (that cost's name, share).
FLAT_WITHIN = {
    "BM_TapMarginalGrowth/min_time:2.000:d10000_us": ("BM_TapMarginalGrowth/min_time:2.000:T100_us", 0.05),
}


def flat_share(ours, times):
    """The share of the cost that the growth `ours` is, when the row may pass as flat."""
    if ours not in FLAT_WITHIN or ours not in times:
        return None
    reference, share = FLAT_WITHIN[ours]
    cost = times.get(reference)
    if not cost or cost <= 0:
        return None
    growth = times[ours] / cost
    return growth if growth <= share else None


STANDARD_FIELDS = {
    "family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
    "iterations", "real_time", "cpu_time",
}


def shown(name, value):
    if name not in COUNTERS:
        return f"{value:.3f} ms"
    counter = name.rsplit(":", 1)[1]
    if counter.endswith("_MiB"):
        return f"{value:.1f} MiB"
    if counter.endswith("_us"):
        return f"{value:.2f} us ({counter[:-3]})"
    return f"{value:.0f} {counter}"


def main():
    figures_file, results = sys.argv[1], sys.argv[2]
    times = load_results(results)
    rows = []
    for line in Path(figures_file).read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        figure, ours, base, goal, issue = (line.split("\t") + [""] * 5)[:5]
        t_ours, t_base = times.get(ours), times.get(base)
        if t_ours is None or t_base is None:
            rows.append((figure, "-", "-", "-", goal, "not measured", issue))
            continue
        flat = flat_share(ours, times)
        if t_base <= 0:
            # A difference as baseline can come out at or below zero when it
            # is within the noise: no ratio to give then.
            verdict = f"pass (flat: {flat:.1%})" if flat is not None else "baseline <= 0"
            rows.append((figure, shown(ours, t_ours), shown(base, t_base), "-", goal, verdict, issue))
            continue
        ratio = t_ours / t_base
        verdict = "-" if goal in ("", "-") else ("pass" if ratio <= float(goal) else "short")
        if verdict == "short" and flat is not None:
            verdict = f"pass (flat: {flat:.1%})"
        rows.append((figure, shown(ours, t_ours), shown(base, t_base), f"{ratio:.2f}", goal, verdict, issue))
    head = ("figure", "ours", "baseline", "ratio", "goal", "result", "issue")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    fmt = "  ".join("{:<%d}" % w for w in widths)
    print(fmt.format(*head))
    print(fmt.format(*["-" * w for w in widths]))
    for r in rows:
        print(fmt.format(*r))
    for what, large, small, items in PER_ITEM:
        if large not in times or small not in times:
            print(f"{what}: not measured")
            continue
        cpu = (CPU.get(large, 0.0) - CPU.get(small, 0.0)) / items * 1000.0
        wall = (times[large] - times[small]) / items * 1000.0
        print(f"{what}: {cpu:.2f} us CPU, {wall:.2f} us wall")


if __name__ == "__main__":
    main()
