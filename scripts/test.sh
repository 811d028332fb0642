#!/usr/bin/env bash
# Installs the test dependencies, builds bookquiz and runs every test:
# the unit and end-to-end suites, then the same suites under AddressSanitizer
# and UndefinedBehaviorSanitizer, then a short run of each fuzz target, then
# the web page's tests in headless Chromium, Firefox and WebKit, then the Debian package
# (lintian, an install into a scratch root).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-test-deps.sh
jobs=$(nproc)

# The tests build in build-test/ (the preset "test"): build/bookquiz, the
# program scripts/build.sh made, stays as it is.
build=build-test
echo "== build and test"
cmake --preset test >/dev/null
cmake --build --preset test -j"$jobs"
ctest --preset test -j"$jobs" | tee "$build"/ctest.log

echo "== sanitized build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
scripts/test-sanitized.sh | tee "$build"/ctest-sanitized.log

echo "== fuzz, 10 s per target"
scripts/fuzz.sh 10

echo "== web page in Chromium, Firefox and WebKit"
scripts/test-web.sh | tee "$build"/web-test.log

echo "== Debian package: built, lintian, installed into a scratch root"
deb=$(scripts/package.sh | tail -1)
tests/package/install_test.sh "$deb"

# Every stage above stops the script on a failure, so reaching here means
# all of them passed.
count() { grep -oE 'tests failed out of [0-9]+' "$1" | grep -oE '[0-9]+$' | tail -1; }
plain=$(count "$build"/ctest.log)
sanitized=$(count "$build"/ctest-sanitized.log)
web=$(grep -oE '^# pass [0-9]+' "$build"/web-test.log | grep -oE '[0-9]+$' | tail -1)
echo "tests: $((plain + sanitized + web)) passed, 0 failed"
