#!/usr/bin/env bash
# Installs the dependencies, builds a release, writes the sample movie and loads it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target korvan-cli
mkdir -p out
build/release/app/korvan-cli make-sample out/sample.swf
build/release/app/korvan-cli info out/sample.swf
build/release/app/korvan-cli save out/sample.swf out/sample-saved.swf
echo "The parse log is in out/sample/info.txt"
