#!/usr/bin/env bash
# Names the commits of a range whose subject is longer than 72 characters. The subject is the
# first paragraph of the message as git reads it, so a message without a blank line after
# its first line counts as one long subject.
# Usage: check-commits.sh [RANGE]   (default: main..HEAD; any range git log takes)
# Prints each such commit as its short id, the subject's length and the subject; ends with 1
# when there is any, 0 otherwise (2 for a range git cannot read).
set -euo pipefail
# Lengths in characters, not bytes ("—" is one).
export LC_ALL=C.UTF-8
range="${1:-main..HEAD}"
limit=72
# A range git cannot read ends the check with its message and 2.
git rev-list "$range" -- >/dev/null || exit 2
status=0
while IFS= read -r -d '' entry; do
  id="${entry%% *}"
  subject="${entry#* }"
  if [ "${#subject}" -gt "$limit" ]; then
    printf '%s %d %s\n' "$id" "${#subject}" "$subject"
    status=1
  fi
done < <(git log -z --format='%h %s' "$range" --)
exit "$status"
