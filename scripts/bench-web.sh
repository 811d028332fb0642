#!/usr/bin/env bash
# Builds the web page and prints its figures beside the hand-written
# reference page (bench/web/reference.html), measured in headless Chromium:
# bytes, the first question on the local server and on an emulated slow
# link, key latency, and the main thread's time while waiting and hidden.
#   --site DIR measures another build of the page (an older build-web/).
#   scripts/bench-web.sh [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
BOOKQUIZ_BROWSER=chromium node bench/web/web_bench.mjs "$@"
