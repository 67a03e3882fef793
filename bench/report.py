#!/usr/bin/env python3
"""Turns a Google Benchmark JSON run of hdip_bench into the table of figures and goal ratios.

Usage: report.py RUN.json [KEPT.json]
  RUN.json   the full run (medians are used when it has repetitions)
  KEPT.json  optional: the walks again with the allocator keeping its memory mapped, which shows
             how much of the walk's growth with size is the system's page faults
"""
import sys

from benchjson import load, per_item

PEERS = {
    "peer0": "unordered_map+string",
    "peer1": "unordered_map transparent",
    "peer2": "GHashTable",
    "peer3": "absl::flat_hash_map",
}
WORKLOADS = ["hit-cold", "hit-hot", "miss-cold", "miss-hot", "foreign-cold", "foreign-hot"]


def growth(rows):
    """Walk ns/def at 10^6 over 10^4, or None."""
    try:
        return per_item(rows["walk/library/1000000"]) / per_item(rows["walk/library/10000"])
    except KeyError:
        return None


def main():
    context, rows = load(sys.argv[1])
    kept = load(sys.argv[2])[1] if len(sys.argv) > 2 else {}
    sizes = []
    for name in rows:
        size = name.rsplit("/", 1)[1]
        if size not in sizes:
            sizes.append(size)
    sizes.sort(key=lambda size: (not size.isdigit(), int(size) if size.isdigit() else 0))
    goals = []  # (goal, figure, limit, met)

    def goal(text, figure, limit):
        goals.append((text, figure, limit, figure <= limit))

    print(f"machine: {context.get('num_cpus')} cpus at {context.get('mhz_per_cpu')} MHz, "
          f"{context.get('host_name', '')}, build {context.get('library_build_type', '')} benchmark library")
    print()
    print("| size | walk ns/def | plain ns/def | ratio | page faults/def | range-for ns | vector ns | ratio | "
          "sequence ns | vector-copy ns | ratio | enumerate ns | native ns | ratio | def B | cache B/entry |")
    print("|---|" + "---|" * 15)
    for size in sizes:
        try:
            wr, pr = rows[f"walk/library/{size}"], rows[f"walk/plain-unordered_map/{size}"]
            w, p = per_item(wr), per_item(pr)
            l, v = per_item(rows[f"list/library/{size}"]), per_item(rows[f"list/vector/{size}"])
            q, c = per_item(rows[f"list/sequence/{size}"]), per_item(rows[f"list/vector-copy/{size}"])
            e, n = per_item(rows[f"enumerate/library/{size}"]), per_item(rows[f"enumerate/native/{size}"])
            m = rows[f"memory/library/{size}"]
        except KeyError:
            continue
        print(f"| {size} | {w:.0f} | {p:.0f} | {w / p:.2f} | {wr.get('faults_per_def', 0):.3f} | "
              f"{l:.2f} | {v:.2f} | {l / v:.2f} | {q:.2f} | {c:.2f} | {q / c:.2f} | "
              f"{e:.0f} | {n:.0f} | {e / n:.2f} | {m['definition_bytes']:.0f} | {m['cache_overhead_bytes']:.1f} |")
        goal(f"walk/{size}: library / plain loop", w / p, 1.0)
        goal(f"list/{size}: range-for / vector", l / v, 2.0)
        goal(f"list/{size}: sequence protocol / vector copying each shared_ptr", q / c, 1.25)
        goal(f"enumerate/{size}: library / bare native walk", e / n, 2.0)
        goal(f"memory/{size}: cache overhead bytes per entry", m["cache_overhead_bytes"], 32.0)
    g = growth(rows)
    if g is not None:
        goal("walk: ns/def at 10^6 / at 10^4", g, 1.5)
    gk = growth(kept)
    if gk is not None:
        print()
        as_run = f"{g:.2f}" if g is not None else "(10^4 not in this run)"
        print(f"walk growth 10^4 -> 10^6 per definition: {as_run} as run; {gk:.2f} with the allocator "
              f"keeping its memory mapped (no page faults after the first iteration: "
              f"{kept['walk/library/1000000'].get('faults_per_def', 0):.3f} faults/def)")

    print()
    print("| size | lookup | library ns | via ITokenManager ns | interface floor ns | via - floor ns | " +
          " | ".join(PEERS.values()) +
          " | best peer | library / best | via / best | via / library | (via - floor) / library | allocs |")
    print("|---|---|---|---|---|---|" + "---|" * len(PEERS) + "---|---|---|---|---|---|")
    for size in sizes:
        for workload in WORKLOADS:
            key = f"lookup/{workload}/library/{size}"
            if key not in rows:
                continue
            lib = per_item(rows[key])
            via = per_item(rows[f"lookup/{workload}/library-interface/{size}"])
            floor = per_item(rows[f"lookup/{workload}/interface-floor/{size}"])
            peers = {p: per_item(rows[f"lookup/{workload}/{p}/{size}"]) for p in PEERS
                     if f"lookup/{workload}/{p}/{size}" in rows}
            best = min(peers, key=peers.get)
            allocs = rows[key]["allocs_per_lookup"] + rows[f"lookup/{workload}/library-interface/{size}"]["allocs_per_lookup"]
            print(f"| {size} | {workload} | {lib:.1f} | {via:.1f} | {floor:.1f} | {via - floor:.1f} | " +
                  " | ".join(f"{peers[p]:.1f}" if p in peers else "-" for p in PEERS) +
                  f" | {PEERS[best]} | {lib / peers[best]:.2f} | {via / peers[best]:.2f} | {via / lib:.2f} | "
                  f"{(via - floor) / lib:.2f} | {allocs:g} |")
            goal(f"lookup/{workload}/{size}: library / best peer", lib / peers[best], 1.0)
            goal(f"lookup/{workload}/{size}: via ITokenManager / best peer", via / peers[best], 1.0)
            goal(f"lookup/{workload}/{size}: via ITokenManager / direct", via / lib, 1.10)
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
