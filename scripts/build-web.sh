#!/usr/bin/env bash
# Builds the web page into build-web/: index.html, bookquiz.js,
# bookquiz.wasm and the font cp437-8x16.bin; serve that folder as it
# stands (python3 -m http.server -d build-web).  Needs Emscripten, a C++
# compiler for the font converter and the console-data fonts; as root it
# installs them through apt-get, otherwise it lists what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(emscripten console-data g++ cmake make)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "the web build needs these Debian packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

font=/usr/share/consolefonts/default8x16.psf.gz
tree=build-web-obj
site=build-web
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
mkdir -p "$tree" "$site"

# Emscripten keeps its compiled system libraries in a cache; Debian's lies
# under /usr/share, so an unprivileged build keeps its own.
if [ ! -w /usr/share/emscripten/cache ]; then
  export EM_CACHE="$PWD/$tree/emcache"
fi

# Emscripten's JavaScript tools need Debian's Node.js modules (acorn), which
# a Node.js from elsewhere does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The font: converted at build time by the project's own converter.
c++ -std=c++20 -O2 -Isrc web/psf_to_cp437.cc src/platform/cp437.cc -o "$tree/psf_to_cp437"
gzip -dc "$font" | "$tree/psf_to_cp437" > "$site/cp437-8x16.bin.tmp"
mv "$site/cp437-8x16.bin.tmp" "$site/cp437-8x16.bin"

emcmake cmake -S . -B "$tree/page" -DCMAKE_BUILD_TYPE=Release \
    -DBOOKQUIZ_SITE_DIR="$PWD/$site" >"$tree/configure.log" 2>&1 ||
  { cat "$tree/configure.log" >&2; exit 1; }
cmake --build "$tree/page" -j"$jobs"
cp web/index.html "$site/index.html"

ls -l "$site"
