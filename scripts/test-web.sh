#!/usr/bin/env bash
# Builds the web page and runs its tests in headless Chromium, driven over
# the DevTools protocol by the pinned puppeteer-core of tests/web
# (installed with npm ci).  Run by scripts/test.sh; it installs nothing
# itself beyond the npm packages (scripts/install-test-deps.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-web.sh >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cd tests/web
node --test --test-reporter=tap web.test.mjs
