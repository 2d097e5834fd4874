#!/usr/bin/env bash
# What a user meets in a real terminal: Ctrl-D quits at an empty prompt, a
# shell command typed by the user stays readable until a key is pressed (one
# run by a stored macro does not wait), Up and Down at an empty prompt recall
# the history, which is kept in a file between sessions, and a batch run
# leaves what it showed on the normal screen.
set -u
qz=$1
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t "$1"; }
alternate() { tm display -p -t "$1" '#{alternate_on}'; }

# Starts qz with the given items in an 80x25 session; the shell around it
# keeps its exit status.
start() {
  local name=$1
  shift
  rm -f "$work/$name.rc"
  tm new-session -d -s "$name" -x 80 -y 25 -c "$work" \
    "QZ_HISTORY='$work/history' '$qz' $*; echo \$? > '$work/$name.rc'; exec sleep 300"
}
prompt_ready() { wait_for "screen $1 | tail -1 | grep -q '0Quit'"; }

# Ctrl-D at an empty prompt ends the program; typed lines go to the history file.
start quit
prompt_ready quit || fail "quit: no prompt"
tm send-keys -t quit 'SHOW 11' Enter
wait_for "screen quit | grep -q '^ 11 *$'" || fail "quit: the line did not run"
# An answer typed to ? is no line of the prompt: it stays out of the file.
tm send-keys -t quit '$p := ? SHOW$ ("got " + $p)' Enter
sleep 0.2
tm send-keys -t quit 'secret' Enter
wait_for "screen quit | grep -q '^got secret'" || fail "quit: the answer was not read"
tm send-keys -t quit 'SHOW 22' Enter
wait_for "screen quit | grep -q '^ 22 *$'" || fail "quit: the second line did not run"
tm send-keys -t quit C-d
wait_for "[ -s '$work/quit.rc' ]" || fail "quit: Ctrl-D at an empty prompt did not end the program"
[ "$(cat "$work/quit.rc" 2>/dev/null)" = 0 ] || fail "quit: exit status $(cat "$work/quit.rc" 2>/dev/null)"
[ "$(cat "$work/history" 2>/dev/null)" = "$(printf 'SHOW 11\n$p := ? SHOW$ ("got " + $p)\nSHOW 22')" ] \
  || fail "quit: history file holds '$(cat "$work/history" 2>/dev/null)'"
[ "$(stat -c %a "$work/history" 2>/dev/null)" = 600 ] || fail "quit: the history file can be read by others"

# A new session: Up at an empty prompt brings the last line of the last one.
start hist
prompt_ready hist || fail "hist: no prompt"
tm send-keys -t hist Up
wait_for "screen hist | sed -n 3p | grep -q '^->SHOW 22 *$'" || fail "hist: Up gave '$(screen hist | sed -n 3p)'"
tm send-keys -t hist Up Up Up Down Down
wait_for "screen hist | sed -n 3p | grep -q '^->SHOW 22 *$'" || fail "hist: Up Up Up Down Down gave '$(screen hist | sed -n 3p)'"
tm send-keys -t hist Enter
wait_for "screen hist | grep -q '^ 22 *$'" || fail "hist: the recalled line did not run"
tm send-keys -t hist Down
sleep 0.2
screen hist | sed -n 5p | grep -q '^-> *$' || fail "hist: Down at the newest line changed the prompt: '$(screen hist | sed -n 5p)'"
tm send-keys -t hist F10
wait_for "[ -s '$work/hist.rc' ]" || fail "hist: F10 did not end the program"

# F6 and OS typed at the prompt keep the command's output until a key.
printf 'OS "echo from-a-macro"\r\n' > "$work/m.mac"
start shell
prompt_ready shell || fail "shell: no prompt"
tm send-keys -t shell F6
wait_for "screen shell | grep -q '^OS ->'" || fail "shell: no OS prompt"
tm send-keys -t shell 'echo typed-at-f6' Enter
wait_for "screen shell | grep -q '^typed-at-f6'" || fail "shell: the command's output was not shown"
wait_for "screen shell | grep -q 'Press a key to return to Qz'" || fail "shell: no prompt to press a key"
sleep 0.3
[ "$(alternate shell)" = 0 ] || fail "shell: the output did not stay on the normal screen"
tm send-keys -t shell x
wait_for "[ \"\$(alternate shell)\" = 1 ]" || fail "shell: a key did not bring the screen back"
prompt_ready shell || fail "shell: no prompt after the command"
tm send-keys -t shell 'OS "echo typed-os"' Enter
wait_for "screen shell | grep -q 'Press a key to return to Qz'" || fail "shell: OS typed at the prompt did not wait"
screen shell | grep -q '^typed-os' || fail "shell: OS output not shown"
tm send-keys -t shell Enter
wait_for "[ \"\$(alternate shell)\" = 1 ]" || fail "shell: Enter did not bring the screen back"
prompt_ready shell
tm send-keys -t shell 'GOSUB "m.mac" SHOW 33' Enter
wait_for "screen shell | grep -q '^ 33 *$'" || fail "shell: OS in a stored macro waited for a key: $(screen shell | tail -3)"
[ "$(alternate shell)" = 1 ] || fail "shell: not back on the alternate screen after OS in a macro"
# Os Cmd of the step menu is typed by the user as well, though a macro is current.
printf 'SHOW 44\r\n' > "$work/s.mac"
tm send-keys -t shell '/D GOSUB "s.mac"' Enter
wait_for "screen shell | tail -1 | grep -q '^1Go'" || fail "shell: no step menu: $(screen shell | tail -1)"
tm send-keys -t shell F1
sleep 0.2
tm send-keys -t shell F1
wait_for "screen shell | sed -n 20p | grep -q '^ [1-9] .*S.MAC'" || fail "shell: the step did not reach s.mac: $(screen shell | sed -n 18,21p)"
tm send-keys -t shell F6
sleep 0.3
tm send-keys -t shell 'echo from-the-step-menu' Enter
wait_for "screen shell | grep -q 'Press a key to return to Qz'" || fail "shell: Os Cmd of the step menu did not wait"
tm send-keys -t shell x
wait_for "[ \"\$(alternate shell)\" = 1 ]" || fail "shell: a key did not bring the step menu back"
tm send-keys -t shell F10
wait_for "screen shell | tail -1 | grep -q '^1Captur'" || fail "shell: Quit of the step menu gave no prompt"
tm send-keys -t shell C-d
wait_for "[ -s '$work/shell.rc' ]" || fail "shell: Ctrl-D did not end the program"

# A terminal line stops at 255 characters with a beep, never in silence.
start long
tm new-window -d -t long  # the bell flag is kept for a window that is not shown
prompt_ready long || fail "long: no prompt"
tm send-keys -t long:0 "$(printf 'x%.0s' $(seq 1 255))"
wait_for "screen long:0 | sed -n 6p | grep -q '^x\{17\}$'" || fail "long: 255 characters not all taken"
sleep 0.2
[ "$(tm display -p -t long:0 '#{window_bell_flag}')" = 0 ] || fail "long: a beep before the limit"
tm send-keys -t long:0 y
wait_for "[ \"\$(tm display -p -t long:0 '#{window_bell_flag}')\" = 1 ]" 5 || fail "long: no beep at the limit"
screen long:0 | grep -q y && fail "long: a key past the limit was taken"
tm send-keys -t long:0 Escape Enter
sleep 0.2
tm send-keys -t long:0 C-d
wait_for "[ -s '$work/long.rc' ]" || fail "long: Esc and Ctrl-D did not end the program"

# A batch run leaves what the visible page showed on the normal screen.
printf 'SHOW "batch line one"\r\nRED SHOW "in red"\r\nSHOW (6*7)\r\nFOO\r\n' > "$work/demo.mac"
start batch demo.mac
wait_for "[ -s '$work/batch.rc' ]" || fail "batch: the run did not end"
[ "$(cat "$work/batch.rc" 2>/dev/null)" = 1 ] || fail "batch: exit status $(cat "$work/batch.rc" 2>/dev/null), expected 1"
[ "$(alternate batch)" = 0 ] || fail "batch: still on the alternate screen"
out=$(screen batch)
echo "$out" | grep -q '^batch line one *$' || fail "batch: first line not left on the screen: $out"
echo "$out" | grep -q '^in red *$' || fail "batch: red line not left on the screen"
echo "$out" | grep -q '^ 42 *$' || fail "batch: the result not left on the screen"
echo "$out" | grep -q '^Unknown word >FOO' || fail "batch: the error message not left on the screen"
echo "$out" | grep -q '^Abort at ln 3 col' || fail "batch: the abort report not left on the screen"
tm capture-pane -e -p -t batch | grep 'in red' | grep -q $'\e\\[[0-9;]*31m' || fail "batch: the red line lost its colour"

finish "user terminal"
