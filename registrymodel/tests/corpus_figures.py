#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Part of registrymodel/ (see LICENSE-NOTE.md).
#
# The four figures of the corpus comparison (CorpusFigures.h) from the outside, as a host's
# script would get them: the compiler's verdicts from hdip_filter_oracle, the analysis's from
# `tokencat --format tsv check` (filters on the standard input, one a line), over the dump or
# over --live. The definitions are those of CorpusFigures.h: (a) accepted -> valid; (b) refused
# -> not valid, less the refusals of a word that may be a host name and of a regular
# expression's syntax; (c) of (b), the spans overlapping; (d) the distinct proper prefixes of
# accepted filters called invalid.
#
#   python3 registrymodel/tests/corpus_figures.py --oracle build/debug/registrymodel/tests/hdip_filter_oracle \
#       --tokencat build/debug/examples/tokencat -- --catalogue build/fields.tsv --catalogue build/values.tsv
#   python3 registrymodel/tests/corpus_figures.py ... -- --live
#
# Arguments after "--" go to tokencat before "--format tsv check". --differences FILE writes
# every disagreement (TSV: corpus, figure, filter, compiler, analysis).
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_corpus(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]


def run_lines(command, lines):
    text = "".join(line + "\n" for line in lines)
    done = subprocess.run(command, input=text.encode("utf-8", "surrogateescape"),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    rows = done.stdout.decode("utf-8", "surrogateescape").split("\n")
    if rows and rows[-1] == "":
        rows.pop()
    header, rows = rows[0], rows[1:]
    if len(rows) != len(lines):
        sys.exit(f"{command[0]}: {len(rows)} rows for {len(lines)} filters ({header!r})")
    return [row.split("\t") for row in rows]


def looks_like_host_name(word):
    word = word.split("/")[0]
    if not word or word[0] in ".-" or word[-1] == "." or ".." in word:
        return False
    return all(c.isalnum() or c in "-." for c in word) and any(c.isalpha() for c in word)


def refusal(message):
    quoted = re.search(r'"([^"]*)"', message)
    if "hostname" in message and quoted and looks_like_host_name(quoted.group(1)):
        return "host"
    if "Regex compilation error" in message or "regular expression" in message:
        return "regex"
    return "counted"


def overlaps(compiler, analysis):
    located, begin, length, message = compiler
    if located and begin == 0 and length == 0 and "macro" in message:
        return True
    ab, al = analysis
    return ab < begin + max(length, 1) and begin < ab + max(al, 1)


def prefixes_of(filter_text, seen):
    data = filter_text.encode("utf-8", "surrogateescape")
    for end in range(1, len(data)):
        if (data[end] & 0xC0) == 0x80:
            continue
        prefix = data[:end].decode("utf-8", "surrogateescape")
        if prefix not in seen:
            seen.add(prefix)
            yield prefix


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--tokencat", required=True)
    parser.add_argument("--differences")
    parser.add_argument("--corpus", action="append",
                        help="corpus files (default: data/filters-{manual,practitioners,mistyped}.txt)")
    parser.add_argument("tokencat_arguments", nargs="*")
    options = parser.parse_args()
    corpora = options.corpus or [os.path.join(HERE, "data", f"filters-{n}.txt")
                                 for n in ("manual", "practitioners", "mistyped")]
    check = [options.tokencat] + options.tokencat_arguments + ["--format", "tsv", "check"]
    differences = open(options.differences, "w", encoding="utf-8") if options.differences else None
    print("corpus                     filters accepted (a) valid refused (b) not-valid (c) overlap "
          "host regex prefixes (d) invalid")
    for path in corpora:
        name = os.path.basename(path)
        filters = read_corpus(path)
        oracle = run_lines([options.oracle], filters)
        analysis = run_lines(check, filters)
        f = dict(accepted=0, valid=0, refused=0, not_valid=0, overlap=0, host=0, regex=0)
        seen, cut = set(), []
        for text, o, a in zip(filters, oracle, analysis):
            accepted = o[0] == "1"
            valid = a[0] == "valid"
            note = lambda figure: differences and differences.write(
                "\t".join([name, figure, text, "\t".join(o), "\t".join(a)]) + "\n")
            if accepted:
                f["accepted"] += 1
                f["valid"] += valid
                if not valid:
                    note("a")
                cut.extend(prefixes_of(text, seen))
                continue
            kind = refusal(o[3] if len(o) > 3 else "")
            if kind != "counted":
                f[kind] += 1
                continue
            f["refused"] += 1
            if valid:
                note("b")
                continue
            f["not_valid"] += 1
            # A refusal without a place: the byte after the end, as the in-process comparison.
            begin = int(o[1]) if o[1] != "-1" else len(text.encode("utf-8", "surrogateescape"))
            compiler = (o[1] != "-1", begin, int(o[2]), o[3] if len(o) > 3 else "")
            if overlaps(compiler, (int(a[1]), int(a[2]))):
                f["overlap"] += 1
            else:
                note("c")
        invalid = 0
        if cut:
            for text, a in zip(cut, run_lines(check, cut)):
                if a[0] == "invalid":
                    invalid += 1
                    if differences:
                        differences.write("\t".join([name, "d", text, "", "\t".join(a)]) + "\n")
        pct = lambda part, whole: 100.0 * part / whole if whole else 100.0
        print(f"{name:<26} {len(filters):7} {f['accepted']:8} {pct(f['valid'], f['accepted']):8.2f}% "
              f"{f['refused']:7} {pct(f['not_valid'], f['refused']):12.2f}% "
              f"{pct(f['overlap'], f['refused']):10.2f}% {f['host']:4} {f['regex']:5} "
              f"{len(cut):8} {invalid:11}")
    if differences:
        differences.close()


if __name__ == "__main__":
    main()
