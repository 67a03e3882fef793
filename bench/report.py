#!/usr/bin/env python3
"""Turns a Google Benchmark JSON run of hdip_bench into the table of figures and goal ratios.

Usage: report.py RUN.json   (medians are used when the run has repetitions)
"""
import json
import re
import sys
from collections import defaultdict

PEERS = {
    "peer0": "unordered_map+string",
    "peer1": "unordered_map transparent",
    "peer2": "GHashTable",
    "peer3": "absl::flat_hash_map",
}
WORKLOADS = ["hit-cold", "hit-hot", "miss-cold", "miss-hot"]


def load(path):
    with open(path) as f:
        run = json.load(f)
    rows = {}
    repeated = any(b.get("run_type") == "aggregate" for b in run["benchmarks"])
    for b in run["benchmarks"]:
        if repeated and b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/(manual_time|iterations:\d+)", "", b["run_name"])
        rows[name] = b
    return run["context"], rows


def per_item(row):
    """Nanoseconds per item (definition, lookup or entry)."""
    return 1e9 / row["items_per_second"]


def main():
    context, rows = load(sys.argv[1])
    sizes = []
    for name in rows:
        size = name.rsplit("/", 1)[1]
        if size not in sizes:
            sizes.append(size)
    goals = []  # (goal, figure, limit, met)

    def goal(text, figure, limit):
        goals.append((text, figure, limit, figure <= limit))

    print(f"machine: {context.get('num_cpus')} cpus at {context.get('mhz_per_cpu')} MHz, "
          f"{context.get('host_name', '')}, build {context.get('library_build_type', '')} benchmark library")
    print()
    print("| size | walk ns/def | plain ns/def | ratio | list ns | vector ns | ratio | "
          "enumerate ns | native ns | ratio | def B | cache B/entry |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    walk = {}
    for size in sizes:
        try:
            w, p = per_item(rows[f"walk/library/{size}"]), per_item(rows[f"walk/plain-unordered_map/{size}"])
            l, v = per_item(rows[f"list/library/{size}"]), per_item(rows[f"list/vector/{size}"])
            e, n = per_item(rows[f"enumerate/library/{size}"]), per_item(rows[f"enumerate/native/{size}"])
            m = rows[f"memory/library/{size}"]
        except KeyError:
            continue
        walk[size] = w
        print(f"| {size} | {w:.0f} | {p:.0f} | {w / p:.2f} | {l:.2f} | {v:.2f} | {l / v:.2f} | "
              f"{e:.0f} | {n:.0f} | {e / n:.2f} | {m['definition_bytes']:.0f} | {m['cache_overhead_bytes']:.1f} |")
        goal(f"walk/{size}: library / plain loop", w / p, 1.0)
        goal(f"list/{size}: library / vector", l / v, 2.0)
        goal(f"enumerate/{size}: library / native", e / n, 1.3)
        goal(f"memory/{size}: cache overhead bytes per entry", m["cache_overhead_bytes"], 32.0)
    if "1000000" in walk and "10000" in walk:
        goal("walk: ns/def at 10^6 / at 10^4", walk["1000000"] / walk["10000"], 1.5)

    print()
    print("| size | lookup | library ns | via ITokenManager ns | " + " | ".join(PEERS.values()) +
          " | best peer | ratio to best | ratio to transparent | allocs |")
    print("|---|---|---|---|" + "---|" * len(PEERS) + "---|---|---|---|")
    for size in sizes:
        for workload in WORKLOADS:
            key = f"lookup/{workload}/library/{size}"
            if key not in rows:
                continue
            lib = per_item(rows[key])
            via = per_item(rows[f"lookup/{workload}/library-interface/{size}"])
            peers = {p: per_item(rows[f"lookup/{workload}/{p}/{size}"]) for p in PEERS
                     if f"lookup/{workload}/{p}/{size}" in rows}
            best = min(peers, key=peers.get)
            allocs = rows[key]["allocs_per_lookup"]
            print(f"| {size} | {workload} | {lib:.1f} | {via:.1f} | " +
                  " | ".join(f"{peers[p]:.1f}" if p in peers else "-" for p in PEERS) +
                  f" | {PEERS[best]} | {lib / peers[best]:.2f} | {lib / peers['peer1']:.2f} | {allocs:g} |")
            goal(f"lookup/{workload}/{size}: library / best peer", lib / peers[best], 1.0)
            goal(f"lookup/{workload}/{size}: library / transparent unordered_map", lib / peers["peer1"], 0.7)
            goal(f"lookup/{workload}/{size}: allocations per lookup", allocs, 0.0)

    print()
    print("| size | peer index bytes per entry: " + " | ".join(PEERS.values()) + " |")
    print("|---|" + "---|" * len(PEERS))
    for size in sizes:
        m = rows.get(f"memory/library/{size}")
        if m:
            print(f"| {size} | " + " | ".join(f"{m[p + '_index_bytes']:.0f}" if p + "_index_bytes" in m else "-"
                                              for p in PEERS) + " |")

    missing = [PEERS[p] for p in ("peer2", "peer3")
               if not any(name.startswith("lookup/") and f"/{p}/" in name for name in rows)]
    if missing:
        print()
        print("peers left out (not found at configure time): " + ", ".join(missing) +
              "; on Debian: apt-get install libabsl-dev libglib2.0-dev pkg-config, then rerun")
    print()
    met = sum(1 for g in goals if g[3])
    print(f"goals met: {met} of {len(goals)}")
    for text, figure, limit, ok in goals:
        if not ok:
            print(f"  missed: {text} = {figure:.2f} (goal <= {limit:g})")


if __name__ == "__main__":
    main()
