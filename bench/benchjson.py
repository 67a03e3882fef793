"""Reading a Google Benchmark JSON run, shared by the report scripts: each benchmark's row by its
plain name (the median when the run has repetitions), and per-item times."""
import json
import re


def load(path):
    """(context, rows): rows maps each benchmark's name, less /manual_time or /iterations:N, to
    its median row, or to its one row when it was not repeated."""
    with open(path) as f:
        run = json.load(f)
    rows = {}
    for b in run["benchmarks"]:
        aggregate = b.get("aggregate_name")
        if aggregate not in ("median", None):
            continue
        name = re.sub(r"/(manual_time|iterations:\d+)", "", b["run_name"])
        if aggregate == "median":
            rows[name] = b
        else:
            rows.setdefault(name, b)
    return run["context"], rows


def per_item(row):
    """Nanoseconds per item (definition, lookup or entry)."""
    return 1e9 / row["items_per_second"]
