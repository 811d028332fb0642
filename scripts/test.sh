#!/usr/bin/env bash
# Installs the test dependencies, builds bookquiz and runs every test:
# the unit and end-to-end suites, then the same suites under AddressSanitizer
# and UndefinedBehaviorSanitizer, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-test-deps.sh
jobs=$(nproc)

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBOOKQUIZ_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitized build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
scripts/test-sanitized.sh

echo "== fuzz, 10 s per target"
scripts/fuzz.sh 10
