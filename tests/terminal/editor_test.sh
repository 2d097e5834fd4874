#!/usr/bin/env bash
# EDIT in a real terminal: a string variable edited in place with the keys of
# the terminal (End, Ctrl-Left, Ins, Esc), the Insert mark on row 25, the
# variable holding the edited text afterwards and Esc leaving it alone.
set -u
qz=$1
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t qz; }

tm new-session -d -s qz -x 80 -y 25 -c "$work" "'$qz'; echo \$? > '$work/rc'; exec sleep 300"
wait_for "screen | grep -q '^->'" || fail "no prompt"
tm send-keys -t qz '$s := "hello world"' Enter
tm send-keys -t qz 'SHOW EDIT $s' Enter
wait_for "screen | sed -n 5p | grep -q '^hello world *$'" || fail "the field does not show the text: $(screen | sed -n 5p)"
tm send-keys -t qz End '!' C-Left IC 'big '
wait_for "screen | sed -n 5p | grep -q '^hello big world! *$'" \
  || fail "End, Ctrl-Left and typing in insert mode: $(screen | sed -n 5p)"
screen | tail -1 | grep -q '^Insert' || fail "no Insert mark on row 25: $(screen | tail -1)"
tm send-keys -t qz Enter
wait_for "screen | sed -n 5p | grep -q '^hello big world! 13 *$'" || fail "Enter did not give 13: $(screen | sed -n 5p)"
tm send-keys -t qz 'SHOW $s' Enter
wait_for "screen | grep -q '^hello big world! *$'" || fail "the variable did not get the text: $(screen | head -8)"
tm send-keys -t qz 'SHOW EDIT $s' Enter
wait_for "screen | sed -n 9p | grep -q '^hello big world! *$'" || fail "no second field: $(screen | sed -n 9p)"
tm send-keys -t qz 'zzz'
wait_for "screen | sed -n 9p | grep -q '^zzzlo big world! *$'" || fail "typing over the text: $(screen | sed -n 9p)"
tm send-keys -t qz Escape
wait_for "screen | sed -n 9p | grep -q '^hello big world! 0 *$'" || fail "Esc did not give 0 and the old text: $(screen | sed -n 9p)"
tm send-keys -t qz 'SHOW $s' Enter
wait_for "screen | sed -n 11p | grep -q '^hello big world! *$'" || fail "the variable changed after Esc: $(screen | sed -n 10,11p)"
tm send-keys -t qz F10
wait_for "[ -s '$work/rc' ]" || fail "F10 did not end the program"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/rc" 2>/dev/null), expected 0"

finish "editor terminal"
