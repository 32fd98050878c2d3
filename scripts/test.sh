#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test.
#   scripts/test.sh             debug build
#   scripts/test.sh --sanitize  the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

preset=debug
if [[ "${1:-}" == "--sanitize" ]]; then preset=sanitize; fi

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset "$preset" -j 2
