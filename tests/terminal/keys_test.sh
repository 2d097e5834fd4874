#!/usr/bin/env bash
# Keys in a real terminal: typed characters are text even when their code
# page 437 code is a function key's (─ is 196 as F10 is), Ctrl-D and F10 end
# the program after Esc or another key emptied the line, Ctrl-Z at the prompt
# stops the program as SIGTSTP does and fg brings it back, and the OS prompt
# (F6) keeps a history of its own.
set -u
qz=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t "$1"; }
alternate() { tm display -p -t "$1" '#{alternate_on}'; }
state() { cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null; }
prompt_ready() { wait_for "screen $1 | tail -1 | grep -q '0Quit'"; }

# Starts qz in an 80x25 session from an interactive shell (so that a stop
# gives the terminal to the shell); $work/NAME.rc gets the exit status (148
# for a stop), NAME.before and NAME.after the terminal settings.
start() {
  local name=$1
  rm -f "$work/$name".*
  tm new-session -d -s "$name" -x 80 -y 25 -c "$work" "bash --norc --noprofile -i"
  # Keys typed before the shell has set up its line editor can be lost.
  wait_for "tm capture-pane -p -t $name | grep -q '[\$#]\$'" || fail "$name: no shell prompt"
  tm send-keys -t "$name" "stty -g > $name.before; sh -c 'echo \$\$ > $name.pid; exec \"$qz\"'; echo \$? > $name.rc; stty -g > $name.after" Enter
  prompt_ready "$name" || fail "$name: no prompt"
  wait_for "[ -s '$work/$name.pid' ]" || fail "$name: no pid"
}

# The program ended with status 0 and gave the terminal back.
ended() {
  local name=$1 how=$2
  wait_for "[ -s '$work/$name.after' ]" 5 || { fail "$name: $how did not end the program"; return; }
  [ "$(cat "$work/$name.rc")" = 0 ] || fail "$name: exit status $(cat "$work/$name.rc") after $how"
  cmp -s "$work/$name.before" "$work/$name.after" || fail "$name: terminal settings not restored"
}

# Characters typed as UTF-8 go into the line, ─ and è included; at the
# prompt's first key ─ starts a line instead of quitting.
start chars
tm send-keys -t chars -l 'SHOW$ "très Noël ─ è"'
tm send-keys -t chars Enter
wait_for "screen chars | grep -q '^très Noël ─ è *$'" || fail "chars: the line shows '$(screen chars | sed -n 3,4p)'"
tm send-keys -t chars -l '─'
sleep 0.3
[ -e "$work/chars.rc" ] && fail "chars: ─ as the first key ended the program"
screen chars | sed -n 5p | grep -q '^->─ *$' || fail "chars: ─ was not typed: '$(screen chars | sed -n 5p)'"
# The same in the line editor: EDIT takes ─ as a character, not as F10.
tm send-keys -t chars BSpace
tm send-keys -t chars -l '$e := "ab" EDIT $e SHOW$ ("[" + $e + "]")'
tm send-keys -t chars Enter
sleep 0.3
tm send-keys -t chars End
tm send-keys -t chars -l '─é'
tm send-keys -t chars Enter
wait_for "screen chars | grep -q '^ab─é\[ab─é\] *$'" || fail "chars: EDIT gave '$(screen chars | sed -n 6,8p)'"
tm send-keys -t chars C-d
ended chars "Ctrl-D"

# Esc empties the line; Ctrl-D then ends the program as at an empty prompt.
start esc
tm send-keys -t esc 'SHOW 1'
tm send-keys -t esc Escape
sleep 0.2
tm send-keys -t esc C-d
ended esc "Esc then Ctrl-D"

# A stray Ctrl-L at an empty prompt opens the line; F10 still quits.
start ctrll
tm send-keys -t ctrll C-l
sleep 0.2
tm send-keys -t ctrll F10
ended ctrll "Ctrl-L then F10"

# Backspace empties the line; F10 quits.
start bksp
tm send-keys -t bksp x BSpace
sleep 0.2
tm send-keys -t bksp F10
ended bksp "x, Backspace then F10"

# Ctrl-Z at the prompt: a real stop, the shell gets the terminal as it was;
# fg takes it again, draws the screen whole, and the session goes on.
start stop
pid=$(cat "$work/stop.pid")
tm send-keys -t stop 'SHOW (6*7)' Enter
wait_for "screen stop | grep -q '^ 42 *$'" || fail "stop: the first line did not run"
tm send-keys -t stop C-z
wait_for "[ \"\$(state $pid)\" = T ]" 3 || fail "stop: Ctrl-Z did not stop the program (state $(state "$pid"))"
wait_for "[ -s '$work/stop.after' ]" 3 || fail "stop: the shell did not take the terminal: $(screen stop | tail -3)"
[ "$(cat "$work/stop.rc" 2>/dev/null)" = 148 ] || fail "stop: the shell saw status $(cat "$work/stop.rc" 2>/dev/null), not a stop"
[ "$(alternate stop)" = 0 ] || fail "stop: the alternate screen was not left"
cmp -s "$work/stop.before" "$work/stop.after" || fail "stop: the terminal was not given back while stopped"
tm send-keys -t stop "fg; echo \$? > stop.rc2" Enter
wait_for "[ \"\$(alternate stop)\" = 1 ]" || fail "stop: fg did not take the alternate screen again"
wait_for "screen stop | grep -q '^ 42 *$'" || fail "stop: the screen was not drawn again: $(screen stop | head -5)"
prompt_ready stop || fail "stop: the menu was not drawn again"
# Ctrl-Z while a line is typed at the prompt stops as well; the line stays.
tm send-keys -t stop 'SHOW (6'
sleep 0.2
tm send-keys -t stop C-z
wait_for "[ \"\$(state $pid)\" = T ]" 3 || fail "stop: Ctrl-Z in a line did not stop the program"
wait_for "[ \"\$(alternate stop)\" = 0 ]" || fail "stop: the alternate screen was not left the second time"
tm send-keys -t stop "fg; echo \$? > stop.rc3" Enter
wait_for "[ \"\$(alternate stop)\" = 1 ]" || fail "stop: the second fg did not take the terminal"
tm send-keys -t stop '*8)' Enter
wait_for "screen stop | grep -q '^ 48 *$'" || fail "stop: the line typed around the stop did not run: $(screen stop | head -8)"
tm send-keys -t stop C-d
wait_for "[ -s '$work/stop.rc3' ]" || fail "stop: Ctrl-D did not end the program after fg"
[ "$(cat "$work/stop.rc3" 2>/dev/null)" = 0 ] || fail "stop: exit status $(cat "$work/stop.rc3" 2>/dev/null), expected 0"

# The OS prompt's commands stay out of the "->" history, and Up at the OS
# prompt brings back the last command.
start hist
tm send-keys -t hist 'SHOW 77' Enter
wait_for "screen hist | grep -q '^ 77 *$'" || fail "hist: the line did not run"
tm send-keys -t hist F6
wait_for "screen hist | grep -q '^OS ->'" || fail "hist: no OS prompt"
tm send-keys -t hist 'echo hi-from-f6' Enter
wait_for "screen hist | grep -q 'Press a key to return to Qz'" || fail "hist: the command did not run"
tm send-keys -t hist x
wait_for "[ \"\$(alternate hist)\" = 1 ]" || fail "hist: no way back from the command"
prompt_ready hist
tm send-keys -t hist Up
wait_for "screen hist | grep -q '^->SHOW 77 *$' && [ \$(screen hist | grep -c '^->SHOW 77') = 2 ]" \
  || fail "hist: Up at the prompt gave '$(screen hist | grep '^->' | tail -1)'"
screen hist | grep -q '^->echo' && fail "hist: the OS command came back at the -> prompt"
tm send-keys -t hist Escape F6
wait_for "screen hist | grep -q '^OS -> *$'" || fail "hist: no second OS prompt"
tm send-keys -t hist Up
wait_for "screen hist | grep -q '^OS ->echo hi-from-f6 *$'" || fail "hist: Up at the OS prompt gave '$(screen hist | grep '^OS' | tail -1)'"
tm send-keys -t hist Enter
wait_for "[ \"\$(alternate hist)\" = 0 ]" || fail "hist: the recalled command did not run"
tm send-keys -t hist x
prompt_ready hist
tm send-keys -t hist C-d
ended hist "Ctrl-D"
grep -q echo "$work/history" 2>/dev/null && fail "hist: the OS command went into the history file"

finish "keys terminal"
