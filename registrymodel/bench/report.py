#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Turns a JSON run of hdip_registry_bench into its table: the set-up, the walks over the live
registry and the manager's ratios to the registry's own walk (goal <= 3.0) and to the KOSM calls
alone (goal <= 2.5), its allocations a definition against their bound, and the lookups over
the live catalogue beside the peers of bench/.

Usage: report.py RUN.json   (medians are used when the run has repetitions)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from benchjson import load, per_item  # noqa: E402

WORKLOADS = ["hit-cold", "hit-hot", "miss-cold", "miss-hot"]
WALK_GOAL = 3.0
KOSM_GOAL = 2.5


def ms(row):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[row.get("time_unit", "ns")]
    return row["real_time"] * scale


def main():
    context, rows = load(sys.argv[1])
    print(f"machine: {context.get('num_cpus')} cpus at {context.get('mhz_per_cpu')} MHz, "
          f"{context.get('host_name', '')}")
    setup = rows.get("setup/registry", {})
    print()
    print(f"set-up (hermetic, plugins, all prefixes): {setup.get('setup_ms', 0):.0f} ms; "
          f"{setup.get('registrations', 0):.0f} registrations (protocols and fields), "
          f"{setup.get('listed_fields', 0):.0f} field designators listed")
    print()
    print("| walk | ms | ns/definition | ratio to the registry's walk |")
    print("|---|---|---|---|")
    bare = ms(rows["walk/registry"])
    for name, text in [("walk/registry", "libwireshark's own walk, same calls, every text read"),
                       ("walk/native", "the model's KOSM calls, building nothing"),
                       ("walk/manager", "TokenManager: both walks, both caches")]:
        row = rows[name]
        print(f"| {text} | {ms(row):.1f} | {per_item(row):.0f} | {ms(row) / bare:.2f} |")
    ratio = ms(rows["walk/manager"]) / bare
    native = ms(rows["walk/manager"]) / ms(rows["walk/native"])
    print()
    manager = rows["walk/manager"]
    print(f"manager / registry walk: {ratio:.2f} (goal <= {WALK_GOAL:g}: "
          f"{'met' if ratio <= WALK_GOAL else 'missed'}); manager / KOSM walk: {native:.2f} "
          f"(goal <= {KOSM_GOAL:g}: {'met' if native <= KOSM_GOAL else 'missed'})")
    if "allocs_per_def" in manager:
        print(f"allocations a definition in the manager's walks: {manager['allocs_per_def']:.2f}; "
              f"the fewest its object and std::string properties allow: "
              f"{manager['bound_allocs_per_def']:.2f}")
    print()
    peers = sorted({n.split("/")[2] for n in rows if n.startswith("lookup/") and "peer" in n})
    labels = {p: rows[f"lookup/hit-cold/{p}"].get("label", p) for p in peers}
    print("| lookup | library ns | " + " | ".join(labels[p] for p in peers) +
          " | best peer | library / best |")
    print("|---|---|" + "---|" * len(peers) + "---|---|")
    for workload in WORKLOADS:
        lib = per_item(rows[f"lookup/{workload}/library"])
        times = {p: per_item(rows[f"lookup/{workload}/{p}"]) for p in peers}
        best = min(times, key=times.get)
        print(f"| {workload} | {lib:.1f} | " + " | ".join(f"{times[p]:.1f}" for p in peers) +
              f" | {labels[best]} | {lib / times[best]:.2f} |")


if __name__ == "__main__":
    main()
