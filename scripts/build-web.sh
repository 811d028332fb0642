#!/usr/bin/env bash
# Builds the web page into build-web/: index.html, bookquiz.js,
# bookquiz.wasm and the font cp437-8x16.bin; serve that folder as it
# stands (python3 -m http.server -d build-web).  Needs Emscripten, a C++
# compiler for the font converter and the console-data fonts; as root it
# installs them through apt-get, otherwise it lists what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
need_packages "the web build" emscripten console-data g++ cmake make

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
