#!/usr/bin/env bash
# Builds the web page and prints its figures beside the hand-written
# reference page (bench/web/reference.html), measured in headless Chromium.
#   scripts/bench-web.sh [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node bench/web/web_bench.mjs "$@"
