#!/usr/bin/env bash
# Builds bookquiz and its benchmark (Release, in build-bench) and prints the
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

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBOOKQUIZ_TESTS=ON \
      -DBOOKQUIZ_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bookquiz_bench >/dev/null
"$build"/bench/bookquiz_bench "$@"
