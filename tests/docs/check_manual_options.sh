#!/usr/bin/env bash
# The manual page and the --help of a program list the same options: every option --help
# lists has an item of its own in the page (a .TP whose term names it), and every option the
# page's OPTIONS section gives an item is one --help lists.
# Usage: check_manual_options.sh PROGRAM MANUAL_PAGE
set -euo pipefail
program="$1"
page="$2"

# The long options in a text: words that begin with "--" and a letter, after a blank or at
# the start of a line.
longOptions() { grep -oE -- '(^|[[:space:]])--[a-z][a-z-]*' | tr -d '[:space:]' | sed 's/--/\n--/g' | grep . | sort -u || true; }

help="$("$program" --help)"
listed="$(longOptions <<<"$help")"
if [ -z "$listed" ]; then
    echo "no option found in the output of $program --help" >&2
    exit 1
fi
# The manual page writes every dash of an option as \-; the terms of its items are the lines
# after each .TP, and those of the OPTIONS section alone are the page's options.
plain="$(sed -e 's/\\-/-/g' "$page")"
terms="$(awk '/^\.TP/ { take = 1; next } take { print; take = 0 }' <<<"$plain" | sed -e 's/^\.[A-Z]* *//' -e 's/"//g')"
option_terms="$(awk '/^\.SH/ { in_options = ($2 == "OPTIONS") } in_options && /^\.TP/ { take = 1; next }
                     take { print; take = 0 }' <<<"$plain" | sed -e 's/^\.[A-Z]* *//' -e 's/"//g')"
given="$(longOptions <<<"$option_terms")"

missing=0
while read -r option; do
    if ! grep -qE -- "(^|[^a-z-])${option}([^a-z-]|$)" <<<"$terms"; then
        echo "$page has no item for $option, which $program --help lists" >&2
        missing=1
    fi
done <<<"$listed"
while read -r option; do
    [ -n "$option" ] || continue
    if ! grep -qxF -- "$option" <<<"$listed"; then
        echo "$page describes $option, which $program --help does not list" >&2
        missing=1
    fi
done <<<"$given"
exit "$missing"
