#!/usr/bin/env bash
# Lists the dynamic symbols a shared build of the library defines and fails when any of them is
# not the library's own: of namespace Halvik::Dorrant::IP or of VValueTableConsumer (a member,
# or the type information, virtual table, thunk or local static of one). The test is on the
# mangled name, whose prefix says whose symbol it is: the standard library's inline functions and
# templates (left out of line in an unoptimised build) are strays, also where they are
# instantiated for the library's own types (std::fill_n<Halvik::Dorrant::IP::...>).
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{ print $3 }')
owner='(6Halvik7Dorrant2IP|19VValueTableConsumer)'
own="^_Z(N[KRO]{0,2}|T[ISVT]N?|T[hv][0-9n_]*_N[KRO]?|ZN[KRO]?|GVZ?N[KRO]?)$owner"
stray=$(printf '%s\n' "$symbols" | grep -v -E "$own" \
    | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' || true)
count=$(printf '%s\n' "$symbols" | wc -l)
if [ -n "$stray" ]; then
    echo "exported symbols outside the public classes:"
    printf '%s\n' "$stray" | c++filt
    exit 1
fi
echo "exports: $count symbols, all of the public classes"
