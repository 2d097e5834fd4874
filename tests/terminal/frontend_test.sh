#!/usr/bin/env bash
# The front end as a terminal user meets it: a batch run's whole output left
# on the terminal (scrollback included), also after /I and F10; a terminal
# smaller than the screen that follows the cursor, and its notice across
# resizes; NO_COLOR; TERM=dumb; errors on standard error; and standard
# input read in blocks.
set -u
qz=$1
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t "$1"; }
# The pane's whole history and screen, without the empty rows.
everything() { tm capture-pane -p -S - -t "$1" | grep -v '^ *$'; }
alternate() { tm display -p -t "$1" '#{alternate_on}'; }

# Starts qz (environment assignments and items in $3...) in a session of
# $2 (COLSxROWS); the shell keeps its exit status.
start() {
  local name=$1 size=$2
  shift 2
  rm -f "$work/$name.rc"
  tm new-session -d -s "$name" -x "${size%x*}" -y "${size#*x}" -c "$work" \
    "$* '$qz'; echo \$? > '$work/$name.rc'; exec sleep 300"
}
start_items() {
  local name=$1 size=$2 items=$3
  shift 3
  rm -f "$work/$name.rc"
  tm new-session -d -s "$name" -x "${size%x*}" -y "${size#*x}" -c "$work" \
    "$* '$qz' $items; echo \$? > '$work/$name.rc'; exec sleep 300"
}
ended() { wait_for "[ -s '$work/$1.rc' ]" 20; }
prompt_ready() { wait_for "screen $1 | grep -q '0Quit'"; }

# Numbers shown one per line must be $2 to $3, each once, in order (the
# first may follow the prompt it resumed from, as a piped run shows it).
numbers_in_order() {
  local got
  got=$(everything "$1" | grep -E '^(->)? ?[0-9]+ *$' | tr -d ' >-' | tr '\n' ' ')
  [ "$got" = "$(seq "$2" "$3" | tr '\n' ' ')" ]
}

# A session that holds the server, so that the history limit holds for the
# panes made after it.
tm new-session -d -s holder 'exec sleep 300'
tm set -g history-limit 30000

# ---- a batch run longer than the screen ---------------------------------------
printf '[SHOW LCOUNT {LCOUNT < 29}]\r\n' > "$work/show30.mac"
start_items batch 80x25 show30.mac
ended batch || fail "batch: the run did not end"
[ "$(alternate batch)" = 0 ] || fail "batch: still on the alternate screen"
numbers_in_order batch 0 29 || fail "batch: lines 0 to 29 not all left, in order: $(everything batch | tr '\n' '|')"

# More than the rows kept: the last 10,000 that scrolled off and the page.
printf '[SHOW LCOUNT {LCOUNT < 10099}]\r\n' > "$work/long.mac"
start_items long 80x25 long.mac
ended long || fail "long: the run did not end"
first=$(everything long | grep -E '^ ?[0-9]+ *$' | head -1 | tr -d ' ')
[ -n "$first" ] && [ "$first" -le 100 ] || fail "long: fewer than 10,000 rows kept (first $first)"
[ -n "$first" ] && numbers_in_order long "$first" 10099 || fail "long: rows from $first to 10099 not whole and in order"

# /I, then F10 resumes the macro, which ends the program: its output stays.
start_items resume 80x25 'show30.mac /I'
prompt_ready resume || fail "resume: no prompt"
tm send-keys -t resume F10
ended resume || fail "resume: the run did not end"
numbers_in_order resume 0 29 || fail "resume: lines 0 to 29 not all left, in order: $(everything resume | tr '\n' '|')"

# ---- a small terminal follows the cursor ---------------------------------------
start small 60x20
prompt_ready small || wait_for "screen small | grep -q '^->'" || fail "small: no prompt"
for i in $(seq 1 14); do tm send-keys -t small "SHOW $i" Enter; done
wait_for "screen small | grep -q '^ 14 *$'" || fail "small: the lines did not run"
tm send-keys -t small 'SHOW 4321'
wait_for "screen small | grep -q '^->SHOW 4321'" ||
  fail "small: the line being typed is not in view: $(screen small | tr '\n' '|')"
row=$(tm display -p -t small '#{cursor_y}')
[ "$(screen small | sed -n "$((row + 1))p")" = "->SHOW 4321" ] || fail "small: the cursor is not on the typed line"
tm send-keys -t small Enter
wait_for "screen small | grep -q '^ 4321 *$'" || fail "small: the typed line did not run in view"

# The notice says the real size, once, and goes when the terminal is large
# enough again (it must not stay over the menu).
start resize 80x25
prompt_ready resize || fail "resize: no prompt"
tm resize-window -t resize -x 70 -y 22
wait_for "screen resize | grep -q 'Terminal 70x22 < 80x25: part of the screen is hidden'" 5 ||
  fail "resize: no notice with the real size"
tm resize-window -t resize -x 80 -y 25
wait_for "screen resize | tail -1 | grep -q '0Quit'" 5 || fail "resize: the menu is not shown again"
screen resize | grep -q 'hidden' && fail "resize: the notice stays at 80x25"

# ---- NO_COLOR and TERM=dumb ------------------------------------------------------
start nocolour 80x25 NO_COLOR=1
prompt_ready nocolour || fail "nocolour: no prompt"
tm send-keys -t nocolour 'RED SHOW "in red" BCOLOR 2 SHOW "on green"' Enter
wait_for "screen nocolour | grep -q '^on green'" || fail "nocolour: the line did not run"
coloured=$(tm capture-pane -e -p -t nocolour)
echo "$coloured" | grep -q $'\e\\[[0-9;]*3[0-7]m' && fail "nocolour: a colour was sent"
echo "$coloured" | grep 'on green' | grep -q $'\e\\[[0-9;]*7m' || fail "nocolour: a highlight is not in reverse video"
echo "$coloured" | tail -1 | grep -q $'\e\\[[0-9;]*7m' || fail "nocolour: the menu is not in reverse video"

start dumb 80x25 TERM=dumb
wait_for "screen dumb | grep -q '^->'" || fail "dumb: no prompt"
[ "$(alternate dumb)" = 0 ] || fail "dumb: the alternate screen was taken"
tm send-keys -t dumb 'SHOW (6*7)' Enter
wait_for "screen dumb | grep -q '^ 42 *$'" || fail "dumb: the line did not run in stream mode"
screen dumb | grep -q '0Quit' && fail "dumb: the menu was drawn"
# The terminal echoes what is typed: the transcript does not echo it again.
[ "$(screen dumb | grep -c 'SHOW (6\*7)')" = 1 ] || fail "dumb: the typed line shown twice: $(screen dumb | tr '\n' '|')"
screen dumb | grep -q '^->SHOW (6\*7)$' || fail "dumb: the typed line is not after its prompt"
tm send-keys -t dumb C-d
ended dumb || fail "dumb: Ctrl-D (the end of the input) did not end the program"

# TERM unset: stream mode as well.
start noterm 80x25 env -u TERM
wait_for "screen noterm | grep -q '^->'" || fail "noterm: no prompt"
[ "$(alternate noterm)" = 0 ] || fail "noterm: the alternate screen was taken"

# ---- errors on standard error ----------------------------------------------------
printf 'SHOW 1\r\nFOO\r\n' > "$work/job.mac"
(cd "$work" && "$qz" job.mac > out.txt 2> err.txt)
[ $? = 1 ] || fail "errors: exit status, expected 1"
[ "$(sed -n 1p "$work/err.txt")" = "Unknown word >FOO" ] || fail "errors: stderr was '$(cat "$work/err.txt")'"
grep -q '^Abort at ln 1 col 3 of macro 1 :JOB.MAC' "$work/err.txt" || fail "errors: no abort line on stderr"
grep -q '^ 1 $' "$work/err.txt" && fail "errors: other output on stderr"
# The same file: each line once.
(cd "$work" && "$qz" job.mac > both.txt 2>&1)
[ "$(grep -c 'Unknown word' "$work/both.txt")" = 1 ] || fail "errors: stdout and stderr one file, the error not once"
# In a terminal a batch run's error shows once (stderr is the terminal).
start_items errterm 80x25 job.mac
ended errterm || fail "errterm: the run did not end"
[ "$(everything errterm | grep -c 'Unknown word')" = 1 ] || fail "errterm: the error not shown once"

# ---- standard input read in blocks -------------------------------------------
# A child program reads on where the keys stopped when standard input is a
# file (the block read ahead is given back); the keys after it still run.
printf 'OS "read x; echo got $x"\nhello\nSHOW 2\n' > "$work/child.txt"
(cd "$work" && "$qz" < child.txt > child.out 2>&1)
grep -q '^got hello$' "$work/child.out" || fail "blocks: the child did not read the next line: $(cat "$work/child.out")"
grep -q '^ 2 $' "$work/child.out" || fail "blocks: the line after the child's did not run"
grep -q 'Unknown word' "$work/child.out" && fail "blocks: the child's line was typed as keys too"

finish "front end"
