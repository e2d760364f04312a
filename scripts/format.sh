#!/usr/bin/env bash
# Formats every C++ source of the tree in place with clang-format 14 and the tree's
# .clang-format.
# Usage: format.sh          format in place
#        format.sh --check  change nothing; name each file and line that would change and end
#                           with 1 when any would
# Another clang-format lays out some constructs differently: the one of version 14 is used.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q "version 14\."; then
    format="$candidate"
    break
  fi
done
if [ -z "$format" ]; then
  echo "$0: clang-format 14 is not installed (Debian: apt install clang-format-14)" >&2
  exit 2
fi

# The files git knows, so that build folders and scratch copies are never touched.
mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.h')
if $check; then
  "$format" --style=file --dry-run --Werror "${sources[@]}"
else
  "$format" --style=file -i "${sources[@]}"
fi
