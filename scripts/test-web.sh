#!/usr/bin/env bash
# Builds the web page and runs its tests: the page script's functions that
# need no browser under Node.js alone (fit.test.mjs, field_edit.test.mjs,
# help.test.mjs),
# then the page in three engines: headless Chromium over the DevTools
# protocol and Debian's Firefox ESR over WebDriver BiDi, both driven by the
# pinned puppeteer-core of tests/web (installed with npm ci), and
# WebKitGTK's MiniBrowser over classic WebDriver (Debian's WebKitWebDriver,
# through tests/web/webkit.mjs) on an Xvfb display that this script starts
# and ends; each WebKit page's driver is started and ended by the tests.
# Run by scripts/test.sh; it installs nothing itself beyond the npm
# packages (scripts/install-test-deps.sh does).
#
#   scripts/test-web.sh [chromium|firefox|webkit]...    (all three when none is named)
#
# Before the engines, once: the site built again from another folder must
# be the same (tests/web/reproducible.sh), and nginx with the sample
# configuration of doc/web.md must serve it as the page wants
# (hosting.test.mjs).  Each run is TAP; the last lines are the sums over
# the runs ("# pass N", the count scripts/test.sh takes).
set -euo pipefail
cd "$(dirname "$0")/.."

engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(chromium firefox webkit)

scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cd tests/web
log=$(mktemp)
sums=$(mktemp)
xvfb=
end() {
  rm -f "$log" "$sums"
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
}
trap end EXIT
# WebKit's display: an Xvfb of its own (it picks a free display number).
start_display() {
  local fifo number
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 2800x1800x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
}
# A run's counts, summed over the runs below.
add_counts() {
  for count in tests pass fail cancelled skipped; do
    n=$(grep -oE "^# $count [0-9]+" "$log" | grep -oE '[0-9]+$' | tail -1 || true)
    echo "$count ${n:-0}" >>"$sums"
  done
}
status=0
echo "# ---- node"
node --test --test-reporter=tap fit.test.mjs field_edit.test.mjs help.test.mjs | tee "$log" || status=1
add_counts
echo "# ---- the same site from another folder"
./reproducible.sh | tee "$log" || status=1
add_counts
echo "# ---- served by nginx as doc/web.md says"
node --test --test-reporter=tap hosting.test.mjs | tee "$log" || status=1
add_counts
for engine in "${engines[@]}"; do
  echo "# ---- $engine"
  if [ "$engine" = webkit ] && [ -z "$xvfb" ]; then start_display; fi
  BOOKQUIZ_BROWSER=$engine node --test --test-reporter=tap web.test.mjs loading.test.mjs |
    tee "$log" || status=1
  add_counts
done
echo "# ---- all: node ${engines[*]}"
for count in tests pass fail cancelled skipped; do
  echo "# $count $(awk -v c="$count" '$1 == c { n += $2 } END { print n + 0 }' "$sums")"
done
exit $status
