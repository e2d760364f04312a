#!/usr/bin/env bash
# check_protocol_lines.sh on a small tree with lines it must name and lines it must let be.
set -euo pipefail

check="$(dirname "$0")/check_protocol_lines.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/link" "$tree/transfer" "$tree/settings" "$tree/devices" "$tree/tests"
printf 'Reply sendProbe(Exchange& x) { return exchangeLine(x, "H", m, true); }\n' >"$tree/link/protocol.cpp"
printf '    sendCommand(x, protocol::kVersion);\n    const Reply r = sendCommand(x, "G");\n' >"$tree/link/configuration.cpp"
printf '    // sendCommand(x, "O") is answered by the block\n    writeRaw(x, "I\\r");\n' >"$tree/transfer/ram_editing.cpp"
printf '    file->writeLine(" " + number + " ");\n    sendLines(x, {at + "<", at + "W"});\n' >"$tree/settings/setup_menu.cpp"
printf '    sendCommand(x, "Q");\n' >"$tree/tests/rig.h"
# A call whose text in quotes stands on a later line than its name, and calls that only look
# like one: a quote in a character literal, a ")" in a comment, the text after the call ends.
printf '    sendCommand(x,\n                protocol::k(1),\n                "W");\n' >"$tree/devices/device_selection.cpp"
printf '    writeRaw(x, std::string(1, \047"\047));\n    writeRaw(x, /* ) */ bytes); log("R");\n' >"$tree/devices/fill.cpp"

status=0
out="$("$check" "$tree")" || status=$?
expected='devices/device_selection.cpp:1:    sendCommand(x,
link/configuration.cpp:2:    const Reply r = sendCommand(x, "G");
settings/setup_menu.cpp:2:    sendLines(x, {at + "<", at + "W"});
transfer/ram_editing.cpp:2:    writeRaw(x, "I\r");'
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "exit status $status (1 expected); output:"
  echo "$out"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "the check names every line that spells a line to the programmer and no other"
