#!/usr/bin/env bash
# The Debian package installed into a scratch root with dpkg, and the
# program run from there: its files where Debian puts them, its
# dependencies resolvable by apt, a scripted game on redirected handles and
# one on a terminal.
#   tests/package/install_test.sh path/to/bookquiz_<version>_<arch>.deb
set -uo pipefail
deb=$(readlink -f "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers} "$root"/var/log
touch "$root"/var/lib/dpkg/{status,available}
# The scratch root holds no libc6 of its own: the program runs on the
# machine's.
dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-depends --force-bad-path \
  -i "$deb" >"$root/dpkg.out" 2>&1 || { cat "$root/dpkg.out"; fail "dpkg -i"; }
dpkg --root="$root" -s bookquiz 2>/dev/null | grep -q '^Status: install ok installed' ||
  fail "not installed in the scratch root"

for f in usr/games/bookquiz usr/share/man/man6/bookquiz.6.gz \
         usr/share/doc/bookquiz/copyright usr/share/doc/bookquiz/changelog.gz; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libc6; do
  echo "$depends" | grep -q "$d" || fail "Depends ($depends) lacks $d"
done
# Whatever the program links dynamically is a dependency.
for path in $(ldd "$root/usr/games/bookquiz" | awk '$3 ~ /^\// {print $3}'); do
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null)
  package=${owner%%:*}
  [ -n "$package" ] || { fail "no package holds $path"; continue; }
  echo "$depends" | grep -q "$package" || fail "links $path of $package, not in Depends ($depends)"
done
apt-get install -s "$deb" >"$root/apt.out" 2>&1 || { cat "$root/apt.out"; fail "apt cannot install it"; }
zcat "$root/usr/share/man/man6/bookquiz.6.gz" | grep -q '^\.TH BOOKQUIZ 6' ||
  fail "the manual page is not bookquiz(6)"

bin=$root/usr/games/bookquiz
# In a session of its own, with no terminal: a program with its input
# redirected still shows its screen on the terminal it finds, and this
# test's terminal is the caller's.
out=$(printf 'genesis\rn\r' | setsid -w "$bin" | tr -d '\r'); status=$?
[ "$status" -eq 0 ] || fail "redirected run ended with $status"
echo "$out" | grep -q '^What is the [0-9]* book of the Bible?$' || fail "no question: $out"
echo "$out" | grep -qE '^(GOOD JOB!|SORRY TRY AGAIN)$' || fail "no verdict: $out"

# On a terminal (script's pseudo-terminal), with the terminal's description.
shown=$( (sleep 0.5; printf 'genesis\r'; sleep 0.3; printf 'n\r') |
         TERM=xterm-256color script -qec "$bin" /dev/null 2>&1); status=$?
[ "$status" -eq 0 ] || fail "terminal run ended with $status"
echo "$shown" | grep -q 'Please enter answer:' || fail "no prompt on the terminal"
echo "$shown" | grep -q $'\e\\[?1h\e=' || fail "keypad mode not set from the description"

if [ "$failures" -eq 0 ]; then
  echo "package install test: all passed ($(basename "$deb"))"
else
  echo "package install test: $failures failed"
  exit 1
fi
