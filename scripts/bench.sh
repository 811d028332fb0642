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
missing=()
for p in strace valgrind; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "bench: without ${missing[*]} some figures are left out" \
         "(sudo apt-get install ${missing[*]})" >&2
  fi
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBOOKQUIZ_TESTS=ON \
      -DBOOKQUIZ_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bookquiz_bench >/dev/null
"$build"/bench/bookquiz_bench "$@"
