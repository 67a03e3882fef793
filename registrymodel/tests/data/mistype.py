#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Part of registrymodel/ (see LICENSE-NOTE.md).
#
# Derives filters-mistyped.txt from filters-practitioners.txt: for each filter, the slips a
# person makes while typing it, chosen by a seeded generator (the same file for the same seed):
# a letter of a name dropped, doubled or swapped with the next, a wrong operator (= for ==, =>
# for >=, =< for <=, & for &&, | for ||), a closing quote or bracket missing, a name in the
# wrong letter case. Run from this folder:
#
#   python3 mistype.py [SEED] > filters-mistyped.txt
import random
import re
import sys

SEED = int(sys.argv[1]) if len(sys.argv) > 1 else 31
PER_FILTER = 2  # slips tried per filter (each a filter of its own)

NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.-]*[A-Za-z0-9_]")
OPERATORS = [("==", "="), (">=", "=>"), ("<=", "=<"), ("&&", "&"), ("||", "|"), ("!=", "=!")]


def names(text):
    """The spans of the words that look like names (outside quotes)."""
    out = []
    for m in NAME.finditer(text):
        # Skip words inside a string literal.
        inside = text.count('"', 0, m.start()) % 2 == 1
        # Not the letters of a number (0x100, 1e3) or of an address (aa:bb).
        glued = m.start() > 0 and (text[m.start() - 1].isalnum() or text[m.start() - 1] in ":.")
        if not inside and not glued and "." in m.group() or not inside and not glued and m.group().isalpha():
            out.append(m.span())
    return out


def letter_slip(rng, text, kind):
    spans = [s for s in names(text) if s[1] - s[0] >= 3]
    if not spans:
        return None
    b, e = rng.choice(spans)
    i = rng.randrange(b + 1, e)  # never the first letter: people see that one
    if kind == "drop":
        return text[:i] + text[i + 1:]
    if kind == "double":
        return text[:i] + text[i] + text[i:]
    if kind == "swap":
        if i + 1 >= e or text[i] == text[i + 1]:
            return None
        return text[:i] + text[i + 1] + text[i] + text[i + 2:]
    return None


def operator_slip(rng, text):
    present = [(a, b) for a, b in OPERATORS if a in text]
    # `=` for `==` only where == is not part of === or !==.
    if not present:
        return None
    a, b = rng.choice(present)
    at = [m.start() for m in re.finditer(re.escape(a), text)]
    i = rng.choice(at)
    if a == "==" and (text[i - 1:i] in ("=", "!") or text[i + 2:i + 3] == "="):
        return None
    return text[:i] + b + text[i + len(a):]


def close_slip(rng, text):
    closers = [i for i, c in enumerate(text) if c in ')]}"']
    if not closers:
        return None
    # The last quote of a pair, or any closing bracket.
    i = rng.choice(closers)
    if text[i] == '"' and text.count('"', 0, i) % 2 == 0:
        return None
    return text[:i] + text[i + 1:]


def case_slip(rng, text):
    spans = names(text)
    if not spans:
        return None
    b, e = rng.choice(spans)
    word = text[b:e]
    changed = rng.choice([word.upper(), word.capitalize(), word[:1] + word[1:].upper()])
    if changed == word:
        return None
    return text[:b] + changed + text[e:]


SLIPS = [
    ("drop", lambda r, t: letter_slip(r, t, "drop")),
    ("double", lambda r, t: letter_slip(r, t, "double")),
    ("swap", lambda r, t: letter_slip(r, t, "swap")),
    ("operator", operator_slip),
    ("close", close_slip),
    ("case", case_slip),
]


def main():
    rng = random.Random(SEED)
    seen = set()
    filters = []
    with open("filters-practitioners.txt", encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            filters.append(line)
            seen.add(line)
    print("# Mistypings of the practitioners' filters (filters-practitioners.txt), as people slip")
    print("# while typing: a letter dropped, doubled or swapped, a wrong operator (=, =>, =<, &, |,")
    print("# =!), a closing quote or bracket missing, a name in the wrong letter case. Made by")
    print(f"# mistype.py with seed {SEED} (python3 mistype.py {SEED} > filters-mistyped.txt); each")
    print("# line's slip is random, and some slips give filters that are still valid.")
    for text in filters:
        for _ in range(PER_FILTER):
            for _attempt in range(6):
                name, slip = rng.choice(SLIPS)
                typed = slip(rng, text)
                if typed and typed not in seen and typed.strip():
                    seen.add(typed)
                    print(typed)
                    break


if __name__ == "__main__":
    main()
