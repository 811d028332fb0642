#!/usr/bin/env bash
# The test names ctest and gtest show stay readable and the same from build
# to build: every parameterized test is named by its case, never by a bare
# index or a dump of its parameter's bytes.
#   test_names_test.sh path/to/unit_tests path/to/e2e_tests
set -uo pipefail
failures=0
for binary in "$@"; do
  listing=$("$binary" --gtest_list_tests) || { echo "FAIL: $binary cannot list its tests"; exit 1; }
  # Test lines are indented; a parameterized one is "  Name/case  # GetParam() = ...".
  bad=$(echo "$listing" | grep -E '^  [^ ]*/[0-9]+( |$)|byte object <')
  if [ -n "$bad" ]; then
    echo "FAIL: $(basename "$binary"): parameterized tests with no name of their own:"
    echo "$bad" | sed 's/^/  | /'
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "test names: all named by their cases"
exit $((failures > 0))
