#!/usr/bin/env bash
# Installs the dependencies, builds a release of the command line and the window, writes the sample
# movie, loads it, exports all it holds and saves it again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target korvan-cli korvan
mkdir -p out
build/release/app/korvan-cli make-sample out/sample.swf
build/release/app/korvan-cli info out/sample.swf
build/release/app/korvan-cli export out/sample.swf --all
build/release/app/korvan-cli save out/sample.swf out/sample-saved.swf
cat <<'NEXT'

Done. The parse log is in out/sample/info.txt and the exported files are under out/sample/.
Next:
  build/release/app/korvan out/sample.swf              open the movie in the window
  build/release/app/korvan-cli --help                  the commands of the command line
  build/release/app/korvan-cli export MOVIE --all      every resource, script and frame of a movie
  build/release/app/korvan-cli batch FOLDER -o OUT     a whole collection, with a manifest
  bash scripts/test.sh                                 every test
NEXT
