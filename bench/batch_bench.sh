#!/usr/bin/env bash
# Times `korvan-cli batch` over a folder of movies against one process a movie in a shell loop, each doing
# the same export (--all) into a fresh folder, and prints the median of each and its ratio to the loop.
#   bash bench/batch_bench.sh CLI MOVIES_DIR [RUNS]
set -euo pipefail
cli=$(readlink -f "$1")
movies=$(readlink -f "$2")
runs=${3:-3}
work=$(mktemp -d /tmp/korvan-batch-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The movies are copied, so that nothing is written beside the originals.
mkdir "$work/movies"
find "$movies" -maxdepth 1 -type f -name '*.swf' -exec cp {} "$work/movies/" \;
count=$(ls "$work/movies" | wc -l)

time_of() {
  rm -rf "$work/out"
  sync
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

loop() {
  for movie in "$work/movies"/*.swf; do "$cli" export "$movie" --all -o "$work/out" "$@"; done
}

declare -A seconds
names=("shell loop, export -j 1 a movie" "shell loop, export a movie (threads)" "batch -j 1" "batch -j $(nproc)")
for name in "${names[@]}"; do
  samples=()
  for ((i = 0; i < runs; i++)); do
    case "$name" in
      "shell loop, export -j 1 a movie") samples+=("$(time_of loop -j 1)") ;;
      "shell loop, export a movie (threads)") samples+=("$(time_of loop)") ;;
      "batch -j 1") samples+=("$(time_of "$cli" batch "$work/movies" -o "$work/out" --all -j 1)") ;;
      *) samples+=("$(time_of "$cli" batch "$work/movies" -o "$work/out" --all)") ;;
    esac
  done
  seconds[$name]=$(printf '%s\n' "${samples[@]}" | median)
done

base=${seconds["shell loop, export -j 1 a movie"]}
echo "$count movies, export --all, median of $runs runs"
echo "| run | seconds | the first loop's time over it |"
echo "|---|---|---|"
for name in "${names[@]}"; do
  printf '| %s | %.2f | %.1fx |\n' "$name" "${seconds[$name]}" "$(echo "$base / ${seconds[$name]}" | bc -l)"
done
