#!/usr/bin/env bash
# tokencat over the real catalogue that tshark prints:
#   - the two dumps in either order (and the values alone) load, and give the same stats;
#   - every line that `--format tsv` prints, for every command, has the header's column count
#     (a "# " comment line may follow the header).
# usage: real-catalogue.sh TOKENCAT [FIELDS.tsv VALUES.tsv]
# Without the two files it makes them with tshark, and skips (exit 77, one line) without tshark.
set -euo pipefail
tokencat=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 3 ]; then
    fields=$2
    values=$3
elif command -v tshark >/dev/null 2>&1 && tshark -G fields >"$work/fields.tsv" 2>/dev/null &&
    tshark -G values >"$work/values.tsv" 2>/dev/null && [ -s "$work/fields.tsv" ]; then
    fields=$work/fields.tsv
    values=$work/values.tsv
else
    echo "skipped: no working tshark, so there is no real catalogue to read"
    exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# stats without its times, which differ from run to run.
stats() { "$tokencat" --format tsv "$@" stats | grep -v '(ms)'; }
stats --catalogue "$fields" --catalogue "$values" >"$work/fields-first"
stats --catalogue "$values" --catalogue "$fields" >"$work/values-first"
diff "$work/fields-first" "$work/values-first" >"$work/diff" || fail "the order of the dumps changes stats: $(cat "$work/diff")"
stats --catalogue "$values" >/dev/null || fail "the values alone do not load"
# Both dumps given twice: the same stats, and the rows of the second copies counted as repeats.
stats --catalogue "$fields" --catalogue "$values" --catalogue "$fields" --catalogue "$values" \
    2>/dev/null | grep -v '^rows repeating' >"$work/twice"
grep -v '^rows repeating' "$work/fields-first" | diff - "$work/twice" >"$work/diff" ||
    fail "a dump given twice changes stats: $(cat "$work/diff")"
# c15.tone is a protocol and a field of c15 both: the protocol keeps its fields.
"$tokencat" --format tsv --catalogue "$fields" fields c15.tone | grep -q $'\tc15.tone$' ||
    fail "the protocol c15.tone has no fields"
grep -q $'^values\t[1-9]' "$work/fields-first" || fail "no values loaded: $(cat "$work/fields-first")"

# Each command's output: the header's column count on every line.
check() {
    local catalogue=$1
    shift
    local out=$work/out
    local code=0
    "$tokencat" --format tsv $catalogue "$@" >"$out" || code=$?
    [ "$code" -eq 0 ] || { fail "exit $code: $*"; return; }
    awk -F'\t' -v what="$*" '
        NR == 1 { columns = NF; next }
        NR == 2 && /^# / { next }
        NF != columns { printf "FAIL: %s: line %d has %d columns, the header %d: %s\n", what, NR, NF, columns, substr($0, 1, 120); bad = 1; exit }
        END { if (NR == 0) { printf "FAIL: %s: no output\n", what; bad = 1 } exit bad }' "$out" ||
        failures=$((failures + 1))
    echo "ok: $* ($(wc -l <"$out") lines)"
}
f="--catalogue $fields"
fv="--catalogue $fields --catalogue $values"
check "$f" protocols
check "$f" fields
check "$f" fields gsm_a.rr
check "$f" find tcp.port
check "$f" find gsm_a.rr.si_change_alt
check "$f" complete gsm_a.rr.
check "$f" --limit 100000 search source port
check "$f" --limit 1000 suggest tcp.prot
check "$f" walk protocols
check "$f" walk fields
check "$fv" values gsm_a.rr.si_change_alt
check "$fv" values adb.magic
check "$fv" values ip.proto
check "$fv" stats
printf 'tcp.port == 80\nip.proto == TCP && !(udp\n' | check "$fv" check
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
