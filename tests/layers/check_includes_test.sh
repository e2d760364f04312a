#!/usr/bin/env bash
# check_includes.sh on a small tree that breaks some rules and keeps the others: it must
# fail and name exactly the offending lines.
set -euo pipefail

check="$(dirname "$0")/check_includes.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform/linux" "$tree/platform/fake" "$tree/simulator" "$tree/records" \
         "$tree/console" "$tree/link" "$tree/launcher" "$tree/ui" "$tree/tests"
printf '#include "platform/clock.h"\n#include "platform/fake/fakes.h"\n' >"$tree/platform/files.h"
printf '#include "platform/linux/signals.h"\n#include <string>\n' >"$tree/platform/linux/serial.cpp"
printf '#include "platform/fake/fakes.h"\n' >"$tree/platform/fake/scripted_peer.h"
printf '#include "platform/line_peer.h"\n  #  include <platform/fake/line_peer.h>\n' >"$tree/simulator/main.cpp"
printf '#include "platform/screen.h"\n#include "link/exchange.h"\n' >"$tree/records/messages.cpp"
printf '#include "records/hex.h"\n#include "console/program_state.h"\n' >"$tree/ui/screens.cpp"
printf '#include "ui/field_input.h"\n#include "console/parser.h"\n' >"$tree/link/exchange.cpp"
printf '#include "records/hex.h"\n' >"$tree/ui/page_window.cpp"
printf '#include "devices/library.h"\n' >"$tree/ui/prompt_rows.cpp"
printf '#include "platform/files.h"\n#include "records/hex.h"\n' >"$tree/launcher/prog_typ.cpp"
printf '#include "console/program_state.h"\n#include "platform/fake/fakes.h"\n' >"$tree/tests/rig.h"

status=0
out="$("$check" "$tree")" || status=$?
expected="launcher/prog_typ.cpp:2:#include \"records/hex.h\"  (launcher may not include records)
link/exchange.cpp:2:#include \"console/parser.h\"  (link may not include console)
platform/files.h:2:#include \"platform/fake/fakes.h\"  (platform may not include platform_fake)
records/messages.cpp:2:#include \"link/exchange.h\"  (records may not include link)
simulator/main.cpp:2:  #  include <platform/fake/line_peer.h>  (simulator_program may not include platform_fake)
ui/prompt_rows.cpp:1:#include \"devices/library.h\"  (ui may not include devices)
ui/screens.cpp:2:#include \"console/program_state.h\"  (ui may not include console)"
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "exit status $status (1 expected); output:"
  echo "$out"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "the check names every offending line and no other"
