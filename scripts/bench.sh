#!/usr/bin/env bash
# Builds the benchmarks (optimised, no sanitizers) and runs each; they print ratios measured
# in one run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
# The benchmarks and the programs they start, not the tests; ORBI_JOBS bounds the parallel
# compiles (several builds on one machine).
benches=()
for src in "$top"/bench/*.cpp; do benches+=("$(basename "$src" .cpp)"); done
cmake --build "$build" -j "${ORBI_JOBS:-$(nproc)}" --target orbi743 sim743 "${benches[@]}" >/dev/null
for name in "${benches[@]}"; do
  echo "== $name"
  ORBI_BIN_DIR="$build/bin" "$build/bin/$name"
done
