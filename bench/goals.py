#!/usr/bin/env python3
"""The goals of the lookup, listing, walk and memory figures, for several builds side by side.

Usage: goals.py LABEL=RUN.json [LABEL=RUN.json ...]
Each run's benchmarks ran in alternating blocks (repetitions in random order across all of them);
a ratio is taken round by round (repetition i of one contender over repetition i of the other)
and given as its median over the rounds with the spread, "median (lowest-highest)". A goal is met
when the median ratio is at or under it.
"""
import statistics
import sys

from benchjson import load_rounds, per_item

PEERS = {"peer0": "unordered_map+string", "peer1": "unordered_map transparent",
         "peer2": "GHashTable", "peer3": "absl::flat_hash_map"}
WORKLOADS = ["hit-cold", "hit-hot", "miss-cold", "miss-hot", "foreign-cold", "foreign-hot"]


def ratios(rounds, top, bottom):
    a, b = rounds.get(top), rounds.get(bottom)
    if not a or not b:
        return None
    return [per_item(x) / per_item(y) for x, y in zip(a, b)]


def best_peer(rounds, workload, size):
    times = {p: statistics.median(per_item(r) for r in rounds[f"lookup/{workload}/{p}/{size}"])
             for p in PEERS if f"lookup/{workload}/{p}/{size}" in rounds}
    return min(times, key=times.get) if times else None


def cell(values):
    if not values:
        return "-"
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"


def main():
    runs = []
    for arg in sys.argv[1:]:
        label, _, path = arg.partition("=")
        runs.append((label, load_rounds(path)))
    sizes = []
    for name in runs[0][1]:
        size = name.rsplit("/", 1)[1]
        if name.startswith("lookup/") and size not in sizes:
            sizes.append(size)
    sizes.sort(key=lambda size: (not size.isdigit(), int(size) if size.isdigit() else 0))
    labels = [label for label, _ in runs]
    goals = {label: [] for label in labels}  # (text, median, worst round, limit)

    def record(label, text, values, limit):
        if values:
            goals[label].append((text, statistics.median(values), max(values), limit))

    print("Lookups: library / best peer (peer chosen by median), and through ITokenManager& / "
          "direct; median over rounds (lowest-highest round)")
    print()
    print("| size | lookup | " + " | ".join(f"{l}: library / best | {l}: best peer | {l}: via / direct"
                                            for l in labels) + " |")
    print("|---|---|" + "---|---|---|" * len(labels))
    for size in sizes:
        for workload in WORKLOADS:
            cells = []
            for label, rounds in runs:
                lib = f"lookup/{workload}/library/{size}"
                if lib not in rounds:
                    cells += ["-", "-", "-"]
                    continue
                best = best_peer(rounds, workload, size)
                r_best = ratios(rounds, lib, f"lookup/{workload}/{best}/{size}") if best else None
                r_via = ratios(rounds, f"lookup/{workload}/library-interface/{size}", lib)
                cells += [cell(r_best), PEERS.get(best, "-"), cell(r_via)]
                record(label, f"lookup/{workload}/{size}: library / best peer", r_best, 1.0)
                record(label, f"lookup/{workload}/{size}: via ITokenManager / direct", r_via, 1.10)
                allocs = [r.get("allocs_per_lookup", 0) for r in rounds[lib]] + \
                    [r.get("allocs_per_lookup", 0)
                     for r in rounds.get(f"lookup/{workload}/library-interface/{size}", [])]
                record(label, f"lookup/{workload}/{size}: allocations a lookup", allocs, 0.0)
            if any(c != "-" for c in cells):
                print(f"| {size} | {workload} | " + " | ".join(cells) + " |")
    print()
    print("Listing, walk and memory: median ratio over rounds (lowest-highest round)")
    print()
    print("| size | figure | " + " | ".join(labels) + " |")
    print("|---|---|" + "---|" * len(labels))
    for size in sizes:
        for text, top, bottom, limit in [
                ("sequence / vector copying each shared_ptr", "list/sequence", "list/vector-copy", 1.25),
                ("sequence / the same protocol over a vector", "list/sequence", "list/sequence-vector",
                 1.0),
                ("range-for / vector", "list/library", "list/vector", 2.0),
                ("walk / plain loop", "walk/library", "walk/plain-unordered_map", 1.0),
                ("enumerate / bare native walk", "enumerate/library", "enumerate/native", 2.0)]:
            cells = []
            for label, rounds in runs:
                values = ratios(rounds, f"{top}/{size}", f"{bottom}/{size}")
                cells.append(cell(values))
                record(label, f"{top.split('/')[0]}/{size}: {text}", values, limit)
            print(f"| {size} | {text} | " + " | ".join(cells) + " |")
        cells = []
        for label, rounds in runs:
            rows = rounds.get(f"memory/library/{size}")
            values = [r["cache_overhead_bytes"] for r in rows] if rows else None
            cells.append(f"{statistics.median(values):.1f}" if values else "-")
            record(label, f"memory/{size}: cache bytes an entry", values, 32.0)
        print(f"| {size} | cache bytes an entry | " + " | ".join(cells) + " |")
    print()
    for label in labels:
        met = [g for g in goals[label] if g[1] <= g[3]]
        every = [g for g in goals[label] if g[2] <= g[3]]
        print(f"{label}: goals met {len(met)} of {len(goals[label])} by the median round, "
              f"{len(every)} in every round")
        for text, median, worst, limit in goals[label]:
            if median > limit:
                print(f"  missed: {text} = {median:.2f} (worst round {worst:.2f}; goal <= {limit:g})")


if __name__ == "__main__":
    main()
