#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer; the preset "fuzz", in build-fuzz/) and runs
# each for a while.
#   scripts/fuzz.sh [seconds per target] [target ...]
# A target is named as the runs report it (terminfo_entry) or as its
# source and binary are (terminfo_entry_fuzz).
# A short run (the default, 10 s) is part of scripts/test.sh; pass a larger
# number for a long run.  The seed corpora live in fuzz/corpus/<target>;
# what a run finds is kept in build-fuzz/corpus/<target>, crashes in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true

all=()
for f in fuzz/*_fuzz.cc; do all+=("$(basename "$f" .cc)"); done
targets=()
for name in "$@"; do
  target=${name%_fuzz}_fuzz
  if [ ! -f "fuzz/$target.cc" ]; then
    echo "fuzz.sh: no fuzz target $name; the targets are: ${all[*]%_fuzz}" >&2
    exit 2
  fi
  targets+=("$target")
done
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
mkdir -p build-fuzz/artifacts
status=0
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  work=build-fuzz/corpus/$name
  mkdir -p "$work"
  log=build-fuzz/$name.log
  if build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/artifacts/"$name"- "$work" fuzz/corpus/"$name" >"$log" 2>&1; then
    runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | tail -1 || true)
    echo "fuzz $name: ${runs:-done} in ${seconds}s, no finding"
  else
    echo "fuzz $name: FINDING (see $log and build-fuzz/artifacts/)"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
