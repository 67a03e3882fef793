#!/usr/bin/env bash
# Lists the dynamic symbols a shared build of the library defines and fails when any of them is
# not of the public classes: a member of namespace Halvik::Dorrant::IP or of VValueTableConsumer,
# or the type information, virtual table or thunk of one. Anything else (the standard library's
# inline functions and templates, left out of line in an unoptimised build) is a stray export.
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only -C "$library" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }')
own='^((typeinfo( name)? for|vtable for|VTT for|guard variable for|(non-)?virtual thunk to) )?'
own+='(Halvik::Dorrant::IP::|VValueTableConsumer(::|$))'
stray=$(printf '%s\n' "$symbols" | grep -v -E "$own" \
    | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' || true)
count=$(printf '%s\n' "$symbols" | wc -l)
if [ -n "$stray" ]; then
    echo "exported symbols outside the public classes:"
    printf '%s\n' "$stray"
    exit 1
fi
echo "exports: $count symbols, all of the public classes"
