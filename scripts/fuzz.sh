#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++, -DORBI_FUZZ=ON) and runs each for SECONDS, at most
# JOBS at once. Each target starts from its committed corpus (tests/fuzz/corpus/TARGET) and
# keeps what it finds in build-fuzz/corpus/TARGET; an input that crashes a target, breaks a
# rule of its body or makes it hang is left in build-fuzz/crashes/TARGET/ and makes the
# script fail. The log of each run is build-fuzz/logs/TARGET.log.
#
# Usage: scripts/fuzz.sh [SECONDS [JOBS [TARGET...]]]   (default: 300 s, 6 at once, all)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh" clang

seconds="${1:-300}"
jobs="${2:-6}"
shift $(( $# > 2 ? 2 : $# ))
# Every target that tests/fuzz/CMakeLists.txt declares.
mapfile -t all < <(sed -n 's/^orbi_fuzz_target(\([a-z_]*\) .*/\1/p' "$top/tests/fuzz/CMakeLists.txt")
targets=("${@:-${all[@]}}")

build="$top/build-fuzz"
CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBI_FUZZ=ON \
  -DORBI_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 --target "${targets[@]}" >/dev/null

mkdir -p "$build/logs"
run() {
  local target="$1"
  mkdir -p "$build/corpus/$target" "$build/crashes/$target"
  "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target/" \
    "$build/corpus/$target" "$top/tests/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1
}

declare -A status
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$target" &
  pids+=("$!:$target")
done
failed=0
for entry in "${pids[@]}"; do
  pid="${entry%%:*}"
  target="${entry#*:}"
  if wait "$pid"; then status[$target]=clean; else status[$target]=FAILED; failed=1; fi
done

printf '%-24s %8s %12s %6s %7s %s\n' target seconds runs cov corpus result
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  cov="$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)"
  corpus="$(find "$build/corpus/$target" -type f | wc -l)"
  printf '%-24s %8s %12s %6s %7s %s\n' "$target" "$seconds" "${runs:-?}" "${cov:-?}" \
    "$corpus" "${status[$target]}"
  if [ "${status[$target]}" != clean ]; then
    find "$build/crashes/$target" -type f -printf '    %p\n'
  fi
done
exit "$failed"
