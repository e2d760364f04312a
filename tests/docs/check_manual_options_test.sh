#!/usr/bin/env bash
# check_manual_options.sh against a small program and manual pages that keep or break the
# rule: it passes the page that matches and names each option a broken page misses or adds.
set -euo pipefail

check="$(dirname "$0")/check_manual_options.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cat >"$dir/prog" <<'PROG'
#!/bin/sh
printf 'Usage: prog [options]\n  --port DEVICE   the port\n  --dry-run       nothing\n  --help          this\n'
PROG
chmod +x "$dir/prog"
page() {
    printf '.TH PROG 1\n.SH DESCRIPTION\nSee\n.BR \\-\\-port .\n.SH OPTIONS\n'
    for item in "$@"; do printf '.TP\n%s\ntext\n' "$item"; done
    printf '.SH EXIT STATUS\n.TP\n.B 0\nfine\n'
}
page '.BI \-\-port " DEVICE"' '.B \-\-dry\-run' '.B \-\-help' >"$dir/good.1"
# --port named only in the text, --dry-run missing, --colour no option of the program.
page '.B \-\-help' '.B \-\-colour' >"$dir/bad.1"

"$check" "$dir/prog" "$dir/good.1"
status=0
out="$("$check" "$dir/prog" "$dir/bad.1" 2>&1)" || status=$?
expected="$dir/bad.1 has no item for --dry-run, which $dir/prog --help lists
$dir/bad.1 has no item for --port, which $dir/prog --help lists
$dir/bad.1 describes --colour, which $dir/prog --help does not list"
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
    echo "check_manual_options.sh said (status $status):" >&2
    echo "$out" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    exit 1
fi
