#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60) on top of its seeds (and,
# for the load and render targets, the shared corpus when it is there; for the abc target, the ABC files
# of the shared corpus's movies, extracted into the build folder at run time). A crash, a leak, a hang or running out of
# memory fails the run and leaves the reproducer in build/fuzz/artifacts.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(load tag decompile render abc); fi

bash scripts/install-deps.sh --fuzz
cmake --preset fuzz
cmake --build --preset fuzz

mkdir -p build/fuzz/artifacts
for target in "${targets[@]}"; do
  work="build/fuzz/work/$target"
  mkdir -p "$work"
  seeds="fuzz/seeds/$target"
  if [[ "$target" == render ]]; then seeds=fuzz/seeds/load; fi
  extra=()
  if [[ ( "$target" == load || "$target" == render ) && -d ../shared/corpus ]]; then extra+=(../shared/corpus); fi
  if [[ "$target" == abc && -d ../shared/corpus ]]; then
    build/fuzz/fuzz/extract_abc ../shared/corpus build/fuzz/corpus-abc
    extra+=(build/fuzz/corpus-abc)
  fi
  max_len=4096
  if [[ "$target" == load || "$target" == render || "$target" == abc ]]; then max_len=65536; fi
  echo "fuzzing $target for $seconds s"
  "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
    "$work" "$seeds" "${extra[@]}" 2>&1 | grep -E '^(#[0-9]+ +DONE|INFO: -max_total_time|==|stat::|SUMMARY|Done)' || true
  if compgen -G "build/fuzz/artifacts/$target-*" > /dev/null; then
    echo "fuzz target $target found a failure:" >&2
    ls build/fuzz/artifacts >&2
    exit 1
  fi
done
