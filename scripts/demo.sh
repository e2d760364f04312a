#!/usr/bin/env bash
# Builds the programs and starts orbi743 against the simulated programmer, in a scratch
# folder holding the sample files. Quit the console with Q and Enter.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"

build="$top/build-demo"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBI_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target orbi743 sim743 >/dev/null

scratch="$top/scratch-demo"
mkdir -p "$scratch"
cp "$top/data/DEVICE.743" "$top/data/SETUP.TXT" "$scratch/"
cd "$scratch"
rm -f COM1
# Four blank devices of the selected type, one in each socket.
"$build/bin/sim743" --link ./COM1 --log ./sim743.log \
  --socket 1=110C:blank --socket 2=110C:blank --socket 3=110C:blank --socket 4=110C:blank &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e COM1 ] && break; sleep 0.1; done
ORBI_COM1=./COM1 "$build/bin/orbi743"
