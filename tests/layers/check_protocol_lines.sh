#!/usr/bin/env bash
# Checks that the console's lines to the programmer are built only by link/protocol.*: no
# other file of the console's libraries hands a text in quotes to a call that sends it.
#
# Usage: check_protocol_lines.sh ROOT
# Looks at the .h and .cpp files of console/, ui/, link/, devices/, settings/, transfer/ and
# records/ below ROOT, link/protocol.* aside. A call offends when it calls sendCommand,
# sendLines, sendProbe, writeRaw, writeLine or exchangeLine with a text in double quotes
# anywhere among its arguments, on whatever lines they stand (a file's writeLine, called
# through "->" or ".", is no line to the programmer). Comments and character literals are
# not judged. Prints every offending call as FILE:LINE and the line it begins on; exits 1
# when there is any, 0 otherwise.
set -euo pipefail

root="$1"
status=0
cd "$root"

# Reads one file and prints LINE<TAB>TEXT for each offending call.
scan='
{ line[NR] = $0; text = text $0 "\n" }
END {
    n = length(text); row = 1; depth = 0; quoted = 0
    for (i = 1; i <= n; i++) {
        c = substr(text, i, 1)
        if (c == "\n") { row++; continue }
        two = substr(text, i, 2)
        if (two == "//") { while (i <= n && substr(text, i, 1) != "\n") i++; row++; continue }
        if (two == "/*") {
            for (i += 2; i <= n && substr(text, i, 2) != "*/"; i++)
                if (substr(text, i, 1) == "\n") row++
            i++; continue
        }
        if (c == "\"" || c == "\047") {
            # A string or character literal, to its closing quote.
            for (i++; i <= n && substr(text, i, 1) != c; i++)
                if (substr(text, i, 1) == "\\") i++
            if (c == "\"" && depth > 0) quoted = 1
            continue
        }
        if (depth > 0) {
            if (c == "(") depth++
            else if (c == ")" && --depth == 0 && quoted) { print start "\t" line[start] }
            continue
        }
        if (c ~ /[A-Za-z_]/) {
            before = i > 1 ? substr(text, i - 1, 1) : " "
            for (j = i; j <= n && substr(text, j, 1) ~ /[A-Za-z0-9_]/; j++) ;
            name = substr(text, i, j - i)
            k = j; while (k <= n && substr(text, k, 1) ~ /[ \t\n]/) k++
            if (before !~ /[>.A-Za-z0-9_]/ && substr(text, k, 1) == "(" &&
                name ~ /^(sendCommand|sendLines|sendProbe|writeRaw|writeLine|exchangeLine)$/) {
                start = row; depth = 1; quoted = 0
                for (m = j; m < k; m++) if (substr(text, m, 1) == "\n") row++
                i = k; continue
            }
            i = j - 1
        }
    }
}'

while IFS= read -r file; do
  case "$file" in link/protocol.*) continue ;; esac
  while IFS=$'\t' read -r number text; do
    echo "$file:$number:$text"
    status=1
  done < <(awk "$scan" "$file")
done < <(find console ui link devices settings transfer records -name '*.h' -o -name '*.cpp' 2>/dev/null | sort)
exit "$status"
