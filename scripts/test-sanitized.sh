#!/usr/bin/env bash
# Builds bookquiz and its unit and end-to-end suites with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang, so that both compilers build the
# tests: the plain build is g++) into build-asan (the preset "sanitized")
# and runs them there.
# The end-to-end harness hands ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS
# on to the program it starts, so a fault in the program under test is
# reported the same way as one in the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset sanitized >/dev/null
cmake --build --preset sanitized -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset sanitized -j"$jobs"
