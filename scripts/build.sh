#!/usr/bin/env bash
# Builds bookquiz into build/bookquiz.  As root it first installs the
# compiler, CMake and the terminfo library (ncurses) through apt-get if they
# are missing; otherwise it says which packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in cmake g++ make pkg-config libncurses-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "building bookquiz needs: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBOOKQUIZ_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target bookquiz
