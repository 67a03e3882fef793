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


def load_rounds(path):
    """Each benchmark's per-repetition rows, by plain name, in repetition order (one row when it
    was not repeated)."""
    with open(path) as f:
        run = json.load(f)
    rounds = {}
    for b in run["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = re.sub(r"/(manual_time|iterations:\d+)", "", b["run_name"])
        rounds.setdefault(name, []).append(b)
    for rows in rounds.values():
        rows.sort(key=lambda b: b.get("repetition_index", 0))
    return rounds
