#!/usr/bin/env python3
"""The TokenFinder rows of a Google Benchmark JSON run of hdip_bench: figures and goal ratios.

Usage: finder_report.py RUN.json   (medians are used when the run has repetitions)
"""
import sys

from benchjson import load, per_item

QUERIES = [
    ("complete", "completion of a 2-6 byte prefix, first 50", 0.01),
    ("search1", "search of one word, first 50", 0.25),
    ("search2", "search of two words, first 50", 0.25),
    ("near1", "near matches of a designator with one edit", 0.1),
    ("near2", "near matches of a designator with two edits", 0.1),
]

KEYS = {
    "complete": "every prefix of a designator, the empty one included",
    "folded": "the same, letters in the other case, Case::Folded",
    "field": "the same prefixes, Kind::Field",
    "protocol": "the same prefixes, Kind::Protocol",
    "components": "CompleteComponents of the same prefixes",
    "search": "1-3 words of a display name, character by character",
    "within": "the same, within the field's protocol",
    "near": "a designator with one edit, and with one more",
    "find": "Find of a designator, and of one with one edit",
}


def milliseconds(row):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[row.get("time_unit", "ns")]
    return row["real_time"] * scale


def main():
    rows = {name: row for name, row in load(sys.argv[1])[1].items() if name.startswith("finder/")}
    sizes = []
    for name in rows:
        size = name.rsplit("/", 1)[1]
        if size not in sizes:
            sizes.append(size)
    goals = []

    def goal(text, figure, limit):
        goals.append((text, figure, limit, figure <= limit))

    print("TokenFinder (times per query in microseconds; ratio = finder / plain scan in the same run)")
    print()
    print("| size | entries | index B/entry | build ms | walk ms | ratio | " +
          " | ".join(f"{q} µs | scan µs | ratio" for q, _, _ in QUERIES) +
          " | fields ns/field | vector ns/field | ratio |")
    print("|---|---|---|---|---|---|" + "---|---|---|" * len(QUERIES) + "---|---|---|")
    for size in sizes:
        try:
            memory = rows[f"finder/memory/library/{size}"]
            entries = memory["entries"]
            build = milliseconds(rows[f"finder/build/library/{size}"])
            walk = milliseconds(rows[f"finder/build/walk/{size}"])
            fields = per_item(rows[f"finder/fields/library/{size}"])
            vector = per_item(rows[f"finder/fields/vector/{size}"])
        except KeyError:
            continue
        cells = []
        for query, text, limit in QUERIES:
            library = per_item(rows[f"finder/{query}/library/{size}"]) / 1e3
            scan = per_item(rows[f"finder/{query}/scan/{size}"]) / 1e3
            cells.append(f"{library:.1f} | {scan:.0f} | {library / scan:.4f}")
            goal(f"{size}: {text}: finder / scan", library / scan, limit)
        print(f"| {size} | {entries:.0f} | {memory['index_bytes_per_entry']:.1f} | {build:.1f} | {walk:.1f} | "
              f"{build / walk:.2f} | " + " | ".join(cells) + f" | {fields:.2f} | {vector:.2f} | {fields / vector:.2f} |")
        goal(f"{size}: index bytes per entry", memory["index_bytes_per_entry"], 48.0)
        goal(f"{size}: index build / the manager's walks", build / walk, 0.5)
        goal(f"{size}: fields of a protocol / vector walk", fields / vector, 2.0)
    keys = {name: row for name, row in load(sys.argv[1])[1].items()
            if name.startswith("finder-keys/")}
    if keys:
        print()
        print("TokenFinder per keystroke (each query timed on its own, first 20 answers; µs)")
        print()
        print("| size | query | what is typed | queries | p50 µs | p99 µs | max µs |")
        print("|---|---|---|---|---|---|---|")
        for name, row in keys.items():
            _, query, size = name.split("/")
            print(f"| {size} | {query} | {KEYS.get(query, '')} | {row['queries']:.0f} | "
                  f"{row['p50_us']:.1f} | {row['p99_us']:.1f} | {row['max_us']:.1f} |")
            goal(f"{size}: {query} p99 per keystroke (µs)", row["p99_us"], 1000.0)
    print()
    met = sum(1 for g in goals if g[3])
    print(f"finder goals met: {met} of {len(goals)}")
    for text, figure, limit, ok in goals:
        if not ok:
            print(f"  missed: {text} = {figure:.3f} (goal <= {limit:g})")


if __name__ == "__main__":
    main()
