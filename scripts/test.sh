#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test.
#   scripts/test.sh                   debug build
#   scripts/test.sh --sanitize        the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (GCC)
#   scripts/test.sh --sanitize-clang  the same, built with clang
# The corpus sweeps (CorpusSweep.*) stop after KORVAN_SWEEP_SECONDS (240 by default, 0 for no limit) each.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=debug
deps=()
case "${1:-}" in
  --sanitize) preset=sanitize ;;
  --sanitize-clang) preset=sanitize-clang; deps=(--fuzz) ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--sanitize | --sanitize-clang]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh "${deps[@]}"
cmake --preset "$preset"
cmake --build --preset "$preset"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset "$preset" -j 2
# How far the corpus sweeps got (ctest keeps the output of tests that pass in its log).
grep -hE '^(corpus|window) sweep:|stopped at the time budget' "build/$preset/Testing/Temporary/LastTest.log" || true
