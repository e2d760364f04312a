#!/usr/bin/env bash
# Every option a program's --help lists is described in its manual page.
# Usage: check_manual_options.sh PROGRAM MANUAL_PAGE
set -euo pipefail
program="$1"
page="$2"
help="$("$program" --help)"
options="$(grep -oE -- '(^|[[:space:]])--[a-z][a-z-]*' <<<"$help" | tr -d '[:space:]' | sed 's/--/\n--/g' | sort -u | grep . || true)"
if [ -z "$options" ]; then
    echo "no option found in the output of $program --help" >&2
    exit 1
fi
# The manual page writes every dash of an option as \-.
described="$(sed -e 's/\\-/-/g' "$page")"
missing=0
while read -r option; do
    if ! grep -qE -- "(^|[^a-z-])${option}([^a-z-]|$)" <<<"$described"; then
        echo "$page does not describe $option" >&2
        missing=1
    fi
done <<<"$options"
exit "$missing"
