#!/usr/bin/env bash
# The interpreter in a real terminal: the banner, a typed line and its
# result, the function-key menu on row 25, F10 ending the program with status
# 0 and the terminal given back.
set -u
qz=$1
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t qz; }

tm new-session -d -s qz -x 80 -y 25 -c "$work" \
  "stty -g > '$work/before'; '$qz'; echo \$? > '$work/rc'; stty -g > '$work/after'; exec sleep 300"
wait_for "screen | grep -q 'Qzpression Interpreter 0.4b'" || fail "no banner"
wait_for "screen | tail -1 | grep -q '1Captur 2LoadM  3LoadV  4SaveM  5SaveV  6Os Cmd 7Browse               0Quit'" \
  || fail "no function-key menu on row 25: $(screen | tail -1)"
screen | sed -n 3p | grep -q '^->' || fail "no prompt on row 3: $(screen | sed -n 3p)"
tm send-keys -t qz 'SHOW 6*7' Enter
wait_for "screen | grep -q '^ 6 *$'" || fail "the line did not show its result: $(screen | head -6)"
wait_for "screen | sed -n 5p | grep -q '^->'" || fail "no new prompt after the result"
# A runaway loop is stopped by Ctrl-C with "Break" and the abort report.
tm send-keys -t qz '[{1<2}]' Enter
sleep 0.3
tm send-keys -t qz C-c
wait_for "screen | grep -q '^Break'" || fail "Ctrl-C did not break the loop: $(screen | tail -5)"
wait_for "screen | grep -q '^Abort at ln 0 col'" || fail "no abort report after Break"
tm send-keys -t qz 'SHOW 2' Enter
wait_for "screen | grep -q '^ 2 *$'" || fail "no line ran after the break"
# The same for a loop whose passes run compiled: the break comes from the
# plain road, between two tokens of a pass.
tm send-keys -t qz '..a := 0 [..a := (..a + 1) {LCOUNT < 2000000000}]' Enter
sleep 0.3
tm send-keys -t qz C-c
wait_for "[ \$(screen | grep -c '^Break') = 2 ]" || fail "Ctrl-C did not break the compiled loop: $(screen | tail -5)"
wait_for "[ \$(screen | grep -c '^Abort at ln 0 col') = 2 ]" || fail "no abort report after the second Break"
tm send-keys -t qz 'SHOW (..a > 1000), (..a < 2000000000)' Enter
wait_for "[ \$(screen | grep -c '^-1 *$') = 2 ]" || fail "the compiled loop did not run before the break: $(screen | tail -5)"
tm send-keys -t qz F10
wait_for "[ -s '$work/rc' ]" || fail "F10 did not end the program"
[ "$(cat "$work/rc" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/rc" 2>/dev/null), expected 0"
wait_for "[ -s '$work/after' ]" && { cmp -s "$work/before" "$work/after" || fail "terminal settings not restored"; }
[ "$(tm display -p -t qz '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"

finish "console terminal"
