#!/usr/bin/env bash
# check_includes.sh on a small tree that breaks two rules and keeps the others: it must fail
# and name exactly the two offending lines.
set -euo pipefail

check="$(dirname "$0")/check_includes.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform/linux" "$tree/platform/fake" "$tree/simulator"
printf '#include "platform/clock.h"\n#include "platform/fake/fakes.h"\n' >"$tree/platform/files.h"
printf '#include "platform/linux/signals.h"\n' >"$tree/platform/linux/serial.cpp"
printf '#include "platform/fake/fakes.h"\n' >"$tree/platform/fake/scripted_peer.h"
printf '#include "platform/line_peer.h"\n  #  include <platform/fake/line_peer.h>\n' >"$tree/simulator/main.cpp"

status=0
out="$("$check" "$tree")" || status=$?
expected="platform/files.h:2:#include \"platform/fake/fakes.h\"  (platform may not include platform/fake/)
simulator/main.cpp:2:  #  include <platform/fake/line_peer.h>  (simulator may not include platform/fake/)"
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "exit status $status (1 expected); output:"
  echo "$out"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "the check names both offending lines"
