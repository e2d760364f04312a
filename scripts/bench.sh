#!/usr/bin/env bash
# Builds the benchmarks (optimised, no sanitizers) and runs each; they print ratios measured
# in one run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
# ORBI_JOBS bounds the parallel compiles (several builds on one machine).
cmake --build "$build" -j "${ORBI_JOBS:-$(nproc)}" >/dev/null
for src in "$top"/bench/*.cpp; do
  name="$(basename "$src" .cpp)"
  echo "== $name"
  ORBI_BIN_DIR="$build/bin" "$build/bin/$name"
done
