#!/usr/bin/env bash
# Builds bookquiz and its benchmark (the preset "bench": Release, in
# build-bench, or BUILD_DIR) and prints the
# table of figures.  Arguments go to the benchmark:
#   scripts/bench.sh [--runs N] [--questions N] [--keep]
# Besides the test dependencies (scripts/install-test-deps.sh) it uses
# strace to count write calls and valgrind for instruction counts; as root
# it installs them through apt-get when they are missing, otherwise it
# names them and the benchmark leaves those figures out.  The Python
# yardstick (bench/reference_quiz.py) runs with python3 when there is one.
# The figures never fail the run: the exit status is 0 whenever the table
# was printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}

scripts/install-test-deps.sh
. scripts/packages.sh
want_packages "what the benchmark counts with them" strace valgrind

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target bookquiz_bench >/dev/null
"$build"/bench/bookquiz_bench "$@"
