#!/usr/bin/env bash
# The web build is reproducible: the same sources, built in another folder
# (another path, of another length), give the same site, byte for byte:
# the same module, script and font under the same names of their content,
# and so nothing new for a browser or a host to fetch.  Compares the
# site in build-web/ (built by scripts/build-web.sh from this tree) with
# one built from a copy of the tree elsewhere.  Prints TAP.
#
#   tests/web/reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

[ -f build-web/index.html ] || { echo "build-web/ is not built (scripts/build-web.sh)" >&2; exit 2; }
elsewhere=$(mktemp -d /tmp/bookquiz-elsewhere.XXXXXX)
trap 'rm -rf "$elsewhere"' EXIT
copy="$elsewhere/another/folder/bookquiz"
mkdir -p "$copy"
# The tree's files as they stand (changes not yet committed included),
# without what builds made.
git ls-files -z --cached --others --exclude-standard |
  grep -zvE '^(build[^/]*|tests/web/node_modules)/' |
  (cd "$root" && xargs -0 cp --parents -t "$copy")
# Emscripten's compiled system libraries are the same for both builds.
if [ ! -w /usr/share/emscripten/cache ]; then
  export EM_CACHE="$root/build-web-obj/emcache"
fi
(cd "$copy" && scripts/build-web.sh >"$elsewhere/build.log" 2>&1) ||
  { cat "$elsewhere/build.log" >&2; exit 1; }

echo "TAP version 13"
echo "1..2"
status=0
pass=0
listing() { (cd "$1" && find . -type f | sort | xargs sha256sum); }
if diff <(listing build-web) <(listing "$copy/build-web") >"$elsewhere/diff"; then
  echo "ok 1 - the same site, file for file, built in $copy"
  pass=$((pass + 1))
else
  echo "not ok 1 - another site built in $copy"
  sed 's/^/# /' "$elsewhere/diff"
  status=1
fi
if grep -rlaF -e "$root" -e "$copy" build-web "$copy/build-web" >"$elsewhere/named"; then
  echo "not ok 2 - the build folder's path is in the site"
  sed 's/^/# /' "$elsewhere/named"
  status=1
else
  echo "ok 2 - no build folder's path in the site"
  pass=$((pass + 1))
fi
printf '# tests 2\n# pass %d\n# fail %d\n# skipped 0\n' "$pass" $((2 - pass))
exit $status
