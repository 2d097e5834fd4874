#!/usr/bin/env bash
# The browser in a real terminal: F7 at the prompt opens the kind menu, a list
# shows with its menu, Edit of a macro runs the editor with the terminal given
# back and the list drawn again after, and F10 twice brings the prompt back
# on a cleared screen.
set -u
qz=$1
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t qz; }

cat > "$work/ed.sh" <<'SCRIPT'
printf 'SHOW 99' > "$1"
SCRIPT
printf 'SHOW 1\r' > "$work/DEMO.MAC"
tm new-session -d -s qz -x 80 -y 25 -c "$work" \
  "VISUAL= EDITOR='sh $work/ed.sh' '$qz' /LM DEMO.MAC,2; echo \$? > '$work/rc'; exec sleep 300"
wait_for "screen | tail -1 | grep -q '7Browse'" || fail "no prompt menu: $(screen | tail -1)"
tm send-keys -t qz F7
wait_for "screen | tail -1 | grep -q '^1  @#   2  @\\$   3  :    4  _    5  __   6  \\.    7  \\.\\.   8  \\$           0Done'" \
  || fail "F7 did not show the kind menu: $(screen | tail -1)"
tm send-keys -t qz F3
wait_for "screen | tail -1 | grep -q '^1Edit   2Delete 3Create .*0Done'" \
  || fail "no list menu after F3: $(screen | tail -1)"
screen | sed -n 19p | grep -q '^  2 DEMO.MAC' || fail "macro 2 not on row 19: $(screen | sed -n 19p)"
screen | sed -n 20p | grep -q '^    SHOW 1' || fail "its text not on row 20: $(screen | sed -n 20p)"
tm send-keys -t qz Up F1
wait_for "screen | sed -n 20p | grep -q '^    SHOW 99'" \
  || fail "the edited text is not shown after the editor: $(screen | sed -n 19,22p)"
tm send-keys -t qz F10
wait_for "screen | tail -1 | grep -q '0Done'" || fail "F10 did not go back to the kind menu"
tm send-keys -t qz F10
wait_for "screen | sed -n 1p | grep -q '^->'" || fail "no prompt on row 1 after the browser: $(screen | head -2)"
screen | tail -1 | grep -q '7Browse' || fail "no prompt menu after the browser"
tm send-keys -t qz 'GOSUB "DEMO.MAC"' Enter
wait_for "screen | grep -q '^ 99 *$'" || fail "the edited macro did not run: $(screen | head -4)"
tm send-keys -t qz F10
wait_for "[ -s '$work/rc' ]" || fail "F10 did not end the program"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/rc" 2>/dev/null), expected 0"

finish "browser terminal"
