#!/usr/bin/env bash
# Signals sent from outside while bookquiz runs in a real shell in tmux:
# afterwards the shell's terminal must be as it was (stty -g before and
# after), the cursor shown and the colours reset; a stop hands the
# terminal back and a continue takes it again and repaints; a resize
# repaints, on a smaller window the part around the cursor.
#   shell_signals_test.sh path/to/bookquiz
set -uo pipefail

binary=$(readlink -f "$1")
work=$(mktemp -d)
socket=""
shells=0
failures=0
trap '[ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work" 2>/dev/null || { sleep 0.3; rm -rf "$work"; }' EXIT

tm() { tmux -L "$socket" "$@"; }

fail() {
  echo "FAIL: $*"
  tm capture-pane -p -t t | sed 's/^/  | /'
  failures=$((failures + 1))
}

# Waits until the pane shows the text (a grep pattern), up to 5 seconds.
wait_for() {
  local pattern=$1
  for _ in $(seq 1 100); do
    tm capture-pane -p -t t | grep -q -- "$pattern" && return 0
    sleep 0.05
  done
  return 1
}

# Waits until the pane no longer shows the text, up to 5 seconds.
wait_gone() {
  local pattern=$1
  for _ in $(seq 1 100); do
    tm capture-pane -p -t t | grep -q -- "$pattern" || return 0
    sleep 0.05
  done
  return 1
}

# Brings the stopped job back with fg on a pane the shell cleared first,
# the clear seen before the fg: a screen found afterwards is the one the
# program painted again, not what the pane still showed from before the
# stop (and nothing is typed while the shell still reads the terminal).
fg_on_a_cleared_pane() {
  tm send-keys -t t "clear" Enter
  wait_gone 'Please enter answer' || fail "the shell did not clear the pane"
  tm send-keys -t t "fg" Enter
}

# The quiz run by this test's shell (other tests may run the same binary).
quiz_pid() { pgrep -P "$(tm display -p -t t '#{pane_pid}')" -f "^$binary\$"; }

# A fresh shell in an 80x25 window (bigger when asked).
start_shell() {
  [ -n "$socket" ] && tm kill-server 2>/dev/null
  shells=$((shells + 1))
  socket="bookquiz-test-$$-$shells"
  tm -f /dev/null new-session -d -s t -x "${1:-90}" -y "${2:-30}" "env -i PATH=$PATH TERM=screen HOME=$work PS1='$ ' bash --norc --noprofile"
  wait_for '^\$' || fail "no shell prompt"
}

# Runs the quiz from the shell; its status and the terminal's settings
# afterwards land in files.  An argument is a trap command run first, the
# quiz then started with the signal ignored ("trap '' CONT").
run_quiz() {
  local command=$binary
  [ $# -gt 0 ] && command="(${1}; exec $binary)"
  tm send-keys -t t "stty -g > $work/before; $command; echo STATUS=\$? > $work/status; stty -g > $work/after; echo DONE" Enter
  wait_for 'Please enter answer:' || fail "no question"
}

check_given_back() {
  local name=$1 want_status=$2
  wait_for '^DONE' || { fail "$name: the shell did not come back"; return; }
  grep -q "STATUS=$want_status" "$work/status" || fail "$name: $(cat "$work/status"), wanted $want_status"
  cmp -s "$work/before" "$work/after" || fail "$name: terminal settings differ: $(cat "$work/before") / $(cat "$work/after")"
  [ "$(tm display -p -t t '#{cursor_flag}')" = 1 ] || fail "$name: cursor hidden after the run"
  # The shell's own text after the run comes out in the default colours
  # (the quiz's cells after it on the row stay as they were).
  tm capture-pane -p -e -t t | grep -o '^.*DONE' |
    grep -qE $'\e\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7]|[15])(;|m)' &&
    fail "$name: colours not reset"
  echo "ok: $name"
}

for signal in TERM HUP QUIT; do
  code=$((128 + $(kill -l "$signal")))

  start_shell; run_quiz
  tm send-keys -t t "abc"; sleep 0.1
  kill -"$signal" "$(quiz_pid)"
  check_given_back "SIG$signal during an entry" "$code"

  start_shell; run_quiz
  tm send-keys -t t "abc" C-c
  wait_for 'Hit any key to return to system' || fail "no key wait"
  kill -"$signal" "$(quiz_pid)"
  check_given_back "SIG$signal during the closing key wait" "$code"

  start_shell; run_quiz
  # Answer and signal at once: the signal arrives while the answer is
  # judged and the next prompt is written.
  tm send-keys -t t "genesis" Enter
  kill -"$signal" "$(quiz_pid)"
  check_given_back "SIG$signal between the questions" "$code"
done

# A stop from outside (as Ctrl+Z would be), then fg.  The shell drops the
# rest of a command list whose job stopped, so the status and settings
# are read by a command of their own once the job is back and has ended.
after_fg() {
  tm send-keys -t t "echo STATUS=\$? > $work/status; stty -g > $work/after; echo DONE" Enter
}

# The end of a run brought back with fg: the rest of the answer typed in
# raw mode, the reply n, then the terminal as it was.
finish_after_fg() {
  local name=$1 rest=$2
  tm send-keys -t t "$rest" Enter
  wait_for 'Would you like to go again' || fail "$name: the entry did not go on in raw mode"
  tm send-keys -t t "n" Enter
  sleep 0.3; after_fg
  check_given_back "$name" 0
}

start_shell; run_quiz
tm send-keys -t t "gen"; sleep 0.1
kill -TSTP "$(quiz_pid)"
wait_for 'Stopped' || fail "SIGTSTP: the job did not stop"
tm send-keys -t t "stty -g > $work/stopped" Enter; sleep 0.3
cmp -s "$work/before" "$work/stopped" || fail "SIGTSTP: the stopped job kept the terminal"
[ "$(tm display -p -t t '#{cursor_flag}')" = 1 ] || fail "SIGTSTP: cursor hidden while stopped"
fg_on_a_cleared_pane
wait_for 'What is the' || fail "SIGCONT: the screen was not repainted"
wait_for 'Please enter answer: gen' || fail "SIGCONT: the typed text was not repainted"
finish_after_fg "SIGTSTP then fg" esis

# SIGCONT inherited as ignored: a continue after a stop that the program
# never saw (SIGSTOP) still repaints and takes raw mode back; the system
# continues the job whatever the disposition.
start_shell; run_quiz "trap '' CONT"
tm send-keys -t t "gen"; sleep 0.1
kill -STOP "$(quiz_pid)"
wait_for 'Stopped' || fail "SIGCONT ignored: the job did not stop"
fg_on_a_cleared_pane
wait_for 'Please enter answer: gen' || fail "SIGCONT ignored: the screen was not repainted"
finish_after_fg "SIGCONT ignored, SIGSTOP then fg" esis

# SIGTTOU ignored, so nothing stops a write or a change of settings from
# the background: a job stopped and sent on with bg while the shell owns
# the terminal writes nothing and leaves the settings alone.  Brought to
# the foreground (fg sends no continue to a running job), a continue
# takes the terminal again.
start_shell; run_quiz "trap '' TTOU"
tm send-keys -t t "gen"; sleep 0.1
kill -TSTP "$(quiz_pid)"
wait_for 'Stopped' || fail "SIGTTOU ignored: the job did not stop"
tm send-keys -t t "clear; bg; sleep 0.5; stty -g > $work/background; echo BG" Enter
wait_for '^BG' || fail "SIGTTOU ignored: the shell did not come back after bg"
cmp -s "$work/before" "$work/background" ||
  fail "SIGTTOU ignored: the background job changed the settings"
tm capture-pane -p -t t | grep -q 'Please enter answer' &&
  fail "SIGTTOU ignored: the background job wrote its screen"
tm send-keys -t t "clear; fg" Enter; sleep 0.3
kill -CONT "$(quiz_pid)"
wait_for 'Please enter answer: gen' || fail "SIGTTOU ignored: the continue did not repaint"
finish_after_fg "SIGTTOU ignored, SIGTSTP, bg, fg and a continue" esis

# SIGSTOP cannot be caught: the shell takes its terminal back itself, and
# the continue of fg makes the program take it again and repaint.
start_shell; run_quiz
tm send-keys -t t "exo"; sleep 0.1
kill -STOP "$(quiz_pid)"
wait_for 'Stopped' || fail "SIGSTOP: the job did not stop"
tm send-keys -t t "stty -g > $work/stopped" Enter; sleep 0.3
cmp -s "$work/before" "$work/stopped" || fail "SIGSTOP: the shell did not get its terminal back"
fg_on_a_cleared_pane
wait_for 'Please enter answer: exo' || fail "SIGSTOP/fg: the screen was not repainted"
finish_after_fg "SIGSTOP then fg" dus

# Resize: smaller than 80x25 shows the part around the cursor and the size
# needed, larger again shows all.
start_shell 100 30; run_quiz
tm send-keys -t t "zz"
tm resize-window -t t -x 40 -y 12; sleep 0.3
shown=$(tm capture-pane -p -t t)
echo "$shown" | grep -q 'What is the' || fail "resize smaller: the question is gone"
echo "$shown" | grep -q 'Please enter answer: zz' || fail "resize smaller: the prompt is gone"
[ "$(echo "$shown" | wc -l)" -le 12 ] || fail "resize smaller: more rows than the window"
echo "$shown" | sed -n 12p | grep -q '^bookquiz needs 80x25; this is 40x12' ||
  fail "resize smaller: no notice on the last row"
tm resize-window -t t -x 100 -y 30; sleep 0.3
wait_for 'Please enter answer: zz' || fail "resize larger: the entry is not shown again"
tm send-keys -t t Enter "n" Enter
check_given_back "resize" 0

# SIGWINCH inherited as ignored: a resize still redraws at the new size.
start_shell 100 30; run_quiz "trap '' WINCH"
tm send-keys -t t "zz"
tm resize-window -t t -x 40 -y 12; sleep 0.3
shown=$(tm capture-pane -p -t t)
echo "$shown" | sed -n 12p | grep -q '^bookquiz needs 80x25; this is 40x12' ||
  fail "SIGWINCH ignored: no notice after a resize to 40x12"
echo "$shown" | grep -q 'Please enter answer: zz' || fail "SIGWINCH ignored: the prompt is gone"
tm resize-window -t t -x 100 -y 30; sleep 0.3
wait_for 'What is the' || fail "SIGWINCH ignored: the question not shown again at 100x30"
tm capture-pane -p -t t | grep -q 'bookquiz needs 80x25' &&
  fail "SIGWINCH ignored: the notice stayed at 100x30"
tm send-keys -t t Enter "n" Enter
check_given_back "SIGWINCH ignored, resized" 0

# A read of the terminal from the background: stopped, sent on with bg,
# the job is the only reader while the shell sleeps, so a typed line makes
# it stop for reading the terminal (the line stays for the shell); brought
# back with fg, it takes the terminal again and repaints instead of
# waiting for a line in the shell's settings.
start_shell; run_quiz
tm send-keys -t t "gen"; sleep 0.1
kill -TSTP "$(quiz_pid)"
wait_for 'Stopped' || fail "read from the background: the job did not stop"
tm send-keys -t t "clear; bg; sleep 2; echo SLEPT" Enter
wait_for '^\[1\]+ .*&' || fail "read from the background: the job was not sent on"
tm send-keys -t t "true" Enter
stopped() { [ "$(ps -o stat= -p "$(quiz_pid)" | cut -c1)" = T ]; }
for _ in $(seq 1 30); do stopped && break; sleep 0.05; done
stopped ||
  fail "read from the background: the job did not stop for reading the terminal"
wait_for '^SLEPT' || fail "read from the background: the shell did not come back"
tm send-keys -t t C-u
fg_on_a_cleared_pane
wait_for 'Please enter answer: gen' || fail "read from the background: no repaint after fg"
finish_after_fg "a read from the background, then fg" esis

if [ "$failures" -eq 0 ]; then
  echo "shell signal tests: all passed"
else
  echo "shell signal tests: $failures failed"
  exit 1
fi
