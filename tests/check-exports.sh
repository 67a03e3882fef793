#!/usr/bin/env bash
# Lists the dynamic symbols a shared build of the library defines and fails when any of them is
# not part of the public classes (namespace Halvik::Dorrant::IP or VValueTableConsumer). The
# standard library's own type information, which libstdc++ declares visible in every library that
# uses std::shared_ptr, is let through.
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only -C "$library" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }')
stray=$(printf '%s\n' "$symbols" | grep -v -E 'Halvik::Dorrant::IP::|VValueTableConsumer' \
    | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' \
    | grep -v -E '^(typeinfo( name)? for std::|std::_Sp_make_shared_tag::)' || true)
count=$(printf '%s\n' "$symbols" | wc -l)
if [ -n "$stray" ]; then
    echo "exported symbols outside the public classes:"
    printf '%s\n' "$stray"
    exit 1
fi
echo "exports: $count symbols, all of the public classes"
