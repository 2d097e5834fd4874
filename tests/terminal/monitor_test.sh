#!/usr/bin/env bash
# The monitor in a real terminal: a macro stepped with /D shows the monitor
# window and the step menu, Cmd,Go runs a typed line inside the step and the
# macro goes on with its effect; with /B a key pressed during a long loop
# opens the step menu, where Esc ends the run through the abort report.
set -u
qz=$1
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t "$1"; }
row() { screen "$1" | sed -n "$2p"; }
start() {
  local name=$1
  shift
  rm -f "$work/$name.rc"
  tm new-session -d -s "$name" -x 80 -y 25 -c "$work" \
    "stty -g > '$work/$name.before'; '$qz' $*; echo \$? > '$work/$name.rc'; stty -g > '$work/$name.after'; exec sleep 300"
}
menu_shown() { wait_for "row $1 25 | grep -q '1Go     2Cmd,Go 3Cmd'"; }

printf 'SHOW ..x\r\nSHOW "done"\r\n' > "$work/STEP.MAC"
start step /D STEP.MAC
menu_shown step || fail "step: no step menu on row 25: $(row step 25)"
row step 20 | grep -q '^ 1  0 / 0 STEP.MAC' || fail "step: row 20 is '$(row step 20)'"
row step 21 | grep -q '^@#( 0, 0):  0 .*\$ space :  32767    Stack left: 32767' \
  || fail "step: row 21 is '$(row step 21)'"
row step 24 | grep -q '^SHOW \.\.x' || fail "step: row 24 is '$(row step 24)'"
tm send-keys -t step F2
wait_for "row step 24 | grep -q '^->'" || fail "step: no step command prompt on row 24"
tm send-keys -t step '..x := 42' Enter
# Every step of the typed line and then of the macro waits for a key.
for _ in $(seq 1 20); do
  [ -s "$work/step.rc" ] && break
  menu_shown step || break
  tm send-keys -t step F1
  sleep 0.1
done
wait_for "[ -s '$work/step.rc' ]" || fail "step: the macro did not run to its end"
[ "$(cat "$work/step.rc" 2>/dev/null)" = 0 ] || fail "step: exit status $(cat "$work/step.rc" 2>/dev/null)"
wait_for "screen step | grep -q '^ 42 *$'" || fail "step: the macro did not show what the typed line set"
screen step | grep -q '^done' || fail "step: the macro did not go on after the step command"
wait_for "[ -s '$work/step.after' ]" && { cmp -s "$work/step.before" "$work/step.after" || fail "step: terminal settings not restored"; }

printf '[{LCOUNT < 100000000}]\r\nSHOW "out"\r\n' > "$work/LOOP.MAC"
start brk /B LOOP.MAC
sleep 0.5
[ -s "$work/brk.rc" ] && fail "break: the loop ended before a key was pressed"
tm send-keys -t brk x
menu_shown brk || fail "break: a key did not open the step menu: $(row brk 25)"
row brk 20 | grep -q '^ 1  0 / ' || fail "break: row 20 is '$(row brk 20)'"
tm send-keys -t brk Escape
wait_for "[ -s '$work/brk.rc' ]" || fail "break: Esc did not end the run"
[ "$(cat "$work/brk.rc" 2>/dev/null)" = 1 ] || fail "break: exit status $(cat "$work/brk.rc" 2>/dev/null), expected 1"
screen brk | grep -q '^Abort at ln 0 col .* of macro 1 :LOOP.MAC' || fail "break: no abort report"

finish "monitor terminal"
