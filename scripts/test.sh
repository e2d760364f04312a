#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# builds the Release configuration that ships (the install section of the README: optimised,
# fortified, -Werror) with the benchmarks, and the package test packs and lints that one.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"

build="$top/build-test"
release="$top/build-release"
# ORBI_JOBS bounds the parallel compiles and tests (several builds on one machine).
jobs="${ORBI_JOBS:-$(nproc)}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORBI_SANITIZE=ON >/dev/null
# The sanitizers and the fuzz targets are named off, should an earlier configuration of the
# folder have had them: the package is built without either.
cmake -S "$top" -B "$release" -DCMAKE_BUILD_TYPE=Release -DORBI_TESTS=OFF -DORBI_BENCH=ON \
      -DORBI_SANITIZE=OFF -DORBI_FUZZ=OFF >/dev/null
# One after the other, each with all the jobs: the Release build is a sixth of the Debug
# one's work (no tests, no sanitizers) and adds little to the wall time.
cmake --build "$build" -j "$jobs"
cmake --build "$release" -j "$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export ORBI_PACKAGE_BUILD_DIR="$release"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 180
