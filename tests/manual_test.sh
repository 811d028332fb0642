#!/usr/bin/env bash
# The manual page as man shows it at every width from 40 to 200 columns:
# the program's own texts, in which single blanks matter, keep their single
# blanks (no justification widens them, no line break cuts them) and man
# reports no warning.
#   tests/manual_test.sh doc/bookquiz.6
set -uo pipefail
page=$1
failures=0
texts=("1 SAMUEL" "SONG OF SOLOMON" "2 CORINTHIANS" "GOOD JOB!" "SORRY TRY AGAIN"
       "Redo from start" "Would you like to go again (y/n)?"
       "Input past end of file in module BOOKQUIZ at address SSSS:OOOO"
       "bookquiz needs 80x25; this terminal is 60x20"
       "bookquiz: write error: Bad file descriptor" "bookquiz: write error: Broken pipe")
# Every width from a narrow terminal's 40 columns to 200: man formats the
# page there without a warning (no line it cannot break or adjust), and
# the texts are whole.
for width in $(seq 40 200); do
  shown=$(MANWIDTH=$width LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -b)
  for text in "${texts[@]}"; do
    grep -qF -- "$text" <<<"$shown" ||
      { echo "FAIL: width $width: \"$text\" is not shown as it is"; failures=$((failures + 1)); }
  done
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=$width man --warnings -E UTF-8 -l -Tutf8 -Z \
             "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] ||
    { echo "FAIL: width $width: man warns: $warnings"; failures=$((failures + 1)); }
done
if [ "$failures" -eq 0 ]; then
  echo "manual page: all passed"
else
  echo "manual page: $failures failed"
  exit 1
fi
