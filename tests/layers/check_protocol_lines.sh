#!/usr/bin/env bash
# Checks that the console's lines to the programmer are built only by link/protocol.*: no
# other file of the console's libraries hands a text in quotes to a call that sends it.
#
# Usage: check_protocol_lines.sh ROOT
# Looks at the .h and .cpp files of console/, ui/, link/, devices/, settings/, transfer/ and
# records/ below ROOT, link/protocol.* aside. A line offends when it calls sendCommand,
# sendLines, sendProbe, writeRaw, writeLine or exchangeLine with a text in double quotes
# among the arguments on that line (a file's writeLine, called through "->" or ".", is no
# line to the programmer). Comments are not judged. Prints every offending line as FILE:LINE and the line;
# exits 1 when there is any, 0 otherwise.
set -euo pipefail

root="$1"
status=0
cd "$root"
while IFS= read -r file; do
  case "$file" in link/protocol.*) continue ;; esac
  while IFS= read -r hit; do
    echo "$file:$hit"
    status=1
  done < <(grep -nE '(^|[^>.[:alnum:]_])(sendCommand|sendLines|sendProbe|writeRaw|writeLine|exchangeLine)\([^)]*"' "$file" |
           grep -vE '^[0-9]+:[[:space:]]*//' || true)
done < <(find console ui link devices settings transfer records -name '*.h' -o -name '*.cpp' 2>/dev/null | sort)
exit "$status"
