#!/usr/bin/env bash
# Installs the test dependencies, builds bookquiz and runs every test, in
# stages: the sources' format, the unit and end-to-end suites built by g++, the same suites
# built by clang, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzz target, the web
# page's tests in headless Chromium, Firefox and WebKit, then the Debian
# package (lintian, an install into a scratch root).  The first stage to
# fail stops the script; at the end it sums up what each stage ran.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-test-deps.sh
jobs=$(nproc)

# The tests build in build-test/ (the preset "test"): build/bookquiz, the
# program scripts/build.sh made, stays as it is.
build=build-test
mkdir -p "$build"
echo "== format"
scripts/check-format.sh | tee "$build"/format.log

echo "== build and test (g++)"
cmake --preset test >/dev/null
cmake --build --preset test -j"$jobs"
ctest --preset test -j"$jobs" | tee "$build"/ctest.log

echo "== build and test (clang)"
cmake --preset test-clang >/dev/null
cmake --build --preset test-clang -j"$jobs"
ctest --preset test-clang -j"$jobs" | tee "$build"/ctest-clang.log

echo "== sanitized build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
scripts/test-sanitized.sh | tee "$build"/ctest-sanitized.log

fuzz_seconds=10
echo "== fuzz, $fuzz_seconds s per target"
scripts/fuzz.sh "$fuzz_seconds" | tee "$build"/fuzz.log

echo "== web page in Chromium, Firefox and WebKit"
scripts/test-web.sh | tee "$build"/web-test.log

echo "== Debian package: built, lintian, installed into a scratch root"
deb=$(scripts/package.sh | tail -1)
tests/package/install_test.sh "$deb" | tee "$build"/package-test.log

# Every stage above stops the script on a failure, so reaching here means
# all of them passed; what each one ran, from its log.
ctest_sum() {
  local total skipped
  total=$(grep -oE 'tests failed out of [0-9]+' "$1" | grep -oE '[0-9]+$' | tail -1)
  skipped=$(grep -cE 'Test +#[0-9]+: .*\*\*\*Skipped' "$1" || true)
  echo "$((total - skipped)) passed, $skipped skipped (of $total ctest tests)"
}
web_count() { grep -oE "^# $1 [0-9]+" "$build"/web-test.log | grep -oE '[0-9]+$' | tail -1; }
echo
echo "== all 7 stages passed"
echo "format:                     $(tail -1 "$build"/format.log | sed 's/^format: //')"
echo "unit and end-to-end, g++:   $(ctest_sum "$build"/ctest.log)"
echo "unit and end-to-end, clang: $(ctest_sum "$build"/ctest-clang.log)"
echo "the same, sanitized:        $(ctest_sum "$build"/ctest-sanitized.log)"
echo "fuzz:                       $(grep -c ': .* no finding$' "$build"/fuzz.log) targets, $fuzz_seconds s each, no finding"
echo "web page:                   $(web_count pass) passed, $(web_count skipped) skipped (Chromium, Firefox and WebKit)"
echo "Debian package:             $(tail -1 "$build"/package-test.log | sed 's/^package install test: //')"
