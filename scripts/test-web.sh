#!/usr/bin/env bash
# Builds the web page and runs its tests: the page script's functions that
# need no browser under Node.js alone (fit.test.mjs, field_edit.test.mjs, help.test.mjs),
# then the page in two engines: headless Chromium
# over the DevTools protocol and Debian's Firefox ESR over WebDriver BiDi,
# both driven by the pinned puppeteer-core of tests/web (installed with
# npm ci).  Run by scripts/test.sh; it installs nothing itself beyond the
# npm packages (scripts/install-test-deps.sh does).
#
#   scripts/test-web.sh [chromium|firefox]...    (both when none is named)
#
# Each run is TAP; the last lines are the sums over the runs
# ("# pass N", the count scripts/test.sh takes).
set -euo pipefail
cd "$(dirname "$0")/.."

engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(chromium firefox)

scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cd tests/web
log=$(mktemp)
sums=$(mktemp)
trap 'rm -f "$log" "$sums"' EXIT
status=0
echo "# ---- node"
node --test --test-reporter=tap fit.test.mjs field_edit.test.mjs help.test.mjs | tee "$log" || status=1
for count in tests pass fail skipped; do
  n=$(grep -oE "^# $count [0-9]+" "$log" | grep -oE '[0-9]+$' | tail -1 || true)
  echo "$count ${n:-0}" >>"$sums"
done
for engine in "${engines[@]}"; do
  echo "# ---- $engine"
  BOOKQUIZ_BROWSER=$engine node --test --test-reporter=tap web.test.mjs loading.test.mjs |
    tee "$log" || status=1
  # The run's counts, summed over the engines below.
  for count in tests pass fail skipped; do
    n=$(grep -oE "^# $count [0-9]+" "$log" | grep -oE '[0-9]+$' | tail -1 || true)
    echo "$count ${n:-0}" >>"$sums"
  done
done
echo "# ---- all: node ${engines[*]}"
for count in tests pass fail skipped; do
  echo "# $count $(awk -v c="$count" '$1 == c { n += $2 } END { print n + 0 }' "$sums")"
done
exit $status
