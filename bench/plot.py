#!/usr/bin/env python3
"""Draws the lookups of a hdip_bench JSON run: time per lookup against catalogue size (the
generated catalogues, 10^3 to 10^6 fields), one panel per workload, one curve per contender, the
real catalogue file (when measured) as a point of its own at its size.

Usage: plot.py RUN.json OUT.png
Needs python3-matplotlib; without it, says so in one line and draws nothing.
"""
import sys

from benchjson import load, per_item

CONTENDERS = [
    ("library", "library (FindTokenDefinition)", "C0", "-"),
    ("library-interface", "library via ITokenManager&", "C0", "--"),
    ("interface-floor", "ITokenManager& floor (no lookup)", "0.6", ":"),
    ("peer0", "std::unordered_map, std::string a lookup", "C1", "-"),
    ("peer1", "std::unordered_map, transparent", "C2", "-"),
    ("peer2", "GHashTable", "C3", "-"),
    ("peer3", "absl::flat_hash_map", "C4", "-"),
]
WORKLOADS = ["hit-cold", "miss-cold", "foreign-cold", "hit-hot", "miss-hot", "foreign-hot"]


def main():
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("bench/plot.py: no picture (python3-matplotlib not installed)")
        return
    _, rows = load(sys.argv[1])
    file_size = None  # the real catalogue's field count, from its lookups' counter
    fig, axes = plt.subplots(2, 3, figsize=(16, 9), sharex=True)
    for ax, workload in zip(axes.flat, WORKLOADS):
        for key, label, colour, style in CONTENDERS:
            points = []
            for name, row in rows.items():
                prefix = f"lookup/{workload}/{key}/"
                if not name.startswith(prefix):
                    continue
                size = name[len(prefix):]
                if size.isdigit():
                    points.append((int(size), per_item(row)))
            if not points:
                continue
            points.sort()
            ax.plot([p[0] for p in points], [p[1] for p in points], style, color=colour,
                    marker="o", label=label)
            real = rows.get(f"lookup/{workload}/{key}/file")
            if real is not None:
                if file_size is None:
                    file_size = real.get("catalogue_keys")
                if file_size:
                    ax.plot([file_size], [per_item(real)], marker="*", markersize=12,
                            color=colour, linestyle="none")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(workload + ("  (stars: the real catalogue)" if file_size else ""))
        ax.set_xlabel("fields in the catalogue")
        ax.set_ylabel("ns a lookup (median)")
        ax.grid(True, which="both", alpha=0.3)
    handles, labels = axes.flat[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=4, fontsize=8)
    fig.suptitle("Lookup time against catalogue size, every contender called alike")
    fig.tight_layout(rect=(0, 0.06, 1, 1))
    fig.savefig(sys.argv[2], dpi=90)
    print(f"picture: {sys.argv[2]}")


if __name__ == "__main__":
    main()
