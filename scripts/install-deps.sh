#!/usr/bin/env bash
# Installs what KORVAN needs to build and test on Debian 12 (run as root).
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libdeflate-dev liblzma-dev libpng-dev
          libjpeg62-turbo-dev libmpg123-dev libavcodec-dev librsvg2-dev libxml2-dev libgtest-dev libgmock-dev
          qt6-base-dev libfreetype-dev libfontconfig-dev fonts-noto-core nettle-dev)
# --fuzz: also clang and its sanitizer and libFuzzer runtime.
if [[ "${1:-}" == "--fuzz" ]]; then packages+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
