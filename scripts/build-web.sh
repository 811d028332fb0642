#!/usr/bin/env bash
# Builds the web page into build-web/: index.html, the script, the
# WebAssembly module and the font cp437-8x16.bin under names of their own
# content (bookquiz.<hash>.js, ...), the service worker sw.js, the web
# manifest and its icons, the preview image, and a precompressed .gz and .br
# copy of each file that is not an image; serve that folder as it stands
# (python3 -m http.server -d build-web).  Needs Emscripten (with its
# Node.js, which also puts the site together: web/make_site.mjs), a C++
# compiler for the font converter, terser (node-terser) for the script and
# the console-data fonts; as root it installs them through apt-get,
# otherwise it lists what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
need_packages "the web build" emscripten node-terser console-data g++ cmake make

font=/usr/share/consolefonts/default8x16.psf.gz
tree=build-web-obj
site=build-web
built=$tree/built
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
mkdir -p "$tree" "$built"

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
gzip -dc "$font" | "$tree/psf_to_cp437" > "$built/cp437-8x16.bin.tmp"
mv "$built/cp437-8x16.bin.tmp" "$built/cp437-8x16.bin"

emcmake cmake -S . -B "$tree/page" -DCMAKE_BUILD_TYPE=Release \
    -DBOOKQUIZ_SITE_DIR="$PWD/$built" >"$tree/configure.log" 2>&1 ||
  { cat "$tree/configure.log" >&2; exit 1; }
cmake --build "$tree/page" -j"$jobs"

# The site, made anew so that no file of an older build is left in it.
rm -rf "$site.tmp"
node web/make_site.mjs "$built" "$site.tmp" doc/web-screen.png
rm -rf "$site"
mv "$site.tmp" "$site"

ls -l "$site"
