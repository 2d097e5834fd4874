#!/usr/bin/env bash
# Signals. In a real terminal (tmux): SIGTSTP stops the program with the
# terminal given back and SIGCONT takes it again; a signal that ends the
# program writes every stream and gives the terminal back. In stream mode:
# SIGTERM while standard output is a pipe nobody reads, SIGTERM during a
# child program or with a printer command that does not read, and an end
# signal while the program waits for a key.
set -u
qz=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/tmux_lib.sh"
screen() { tm capture-pane -p -t qz; }
state() { cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null; }
alternate() { tm display -p -t qz '#{alternate_on}'; }
bytes() { od -An -c "$1" | tr -s ' \n' ' '; }

# Starts the interpreter from an interactive shell in a fresh pane, in
# directory $1; its pid lands in $1/pid, its status in $1/rc and the
# terminal settings before and after in $1/before and $1/after (the shell
# writes those two when the program ends or stops).
start() {
  local dir=$1 limit=${2:-}
  mkdir -p "$dir"
  tm kill-session -t qz 2>/dev/null
  wait_for "! tm has-session -t qz" 5 || fail "$dir: the last session did not end"
  tm new-session -d -s qz -x 80 -y 25 -c "$dir" "bash --norc --noprofile -i" ||
    fail "$dir: tmux did not start a session"
  # Keys typed before the shell has set up its line editor can be lost.
  wait_for "tm capture-pane -p -t qz | grep -q '[\$#]\$'" || fail "$dir: no shell prompt"
  tm send-keys -t qz "stty -g > before; sh -c '$limit echo \$\$ > pid; exec \"$qz\"'; echo \$? > rc; stty -g > after" Enter
  wait_for "screen | grep -q 'Qzpression Interpreter 0.4b'" || fail "$dir: no banner"
  wait_for "[ -s '$dir/pid' ]" || fail "$dir: no pid"
  pid=$(cat "$dir/pid")
}

# The program in $d ended after a signal: with status $2, the terminal
# settings restored and the alternate screen left. $1 names the check.
ended() {
  wait_for "[ -s '$d/after' ]" 5 || { fail "$1: the program did not end"; kill -KILL "$pid" 2>/dev/null; }
  [ "$(cat "$d/rc" 2>/dev/null)" = "$2" ] || fail "$1: exit status $(cat "$d/rc" 2>/dev/null), expected $2"
  cmp -s "$d/before" "$d/after" || fail "$1: the terminal settings were not restored"
  [ "$(alternate)" = 0 ] || fail "$1: still on the alternate screen"
}

# SIGTSTP: a real stop, the shell's terminal back, then fg redraws and the
# program goes on.
d="$work/stop"
start "$d"
tm send-keys -t qz 'SHOW (6*7)' Enter
wait_for "screen | grep -q '^ 42 *$'" || fail "stop: the first line did not run"
kill -TSTP "$pid"
wait_for "[ \"\$(state $pid)\" = T ]" 3 || fail "stop: SIGTSTP did not stop the program (state $(state "$pid"))"
wait_for "[ -s '$d/after' ]" 3 || fail "stop: the shell did not take the terminal: $(screen | tail -3)"
[ "$(cat "$d/rc" 2>/dev/null)" = 148 ] || fail "stop: the shell saw status $(cat "$d/rc" 2>/dev/null), not a stop"
[ "$(alternate)" = 0 ] || fail "stop: the alternate screen was not left"
cmp -s "$d/before" "$d/after" || fail "stop: the terminal was not given back while stopped"
tm send-keys -t qz "fg; echo \$? > rc2" Enter
wait_for "[ \"\$(alternate)\" = 1 ]" || fail "stop: fg did not take the alternate screen again"
wait_for "screen | grep -q '^ 42 *$'" || fail "stop: the screen was not drawn again: $(screen | head -5)"
tm send-keys -t qz 'SHOW (6*8)' Enter
wait_for "screen | grep -q '^ 48 *$'" || fail "stop: no line ran after fg"
tm send-keys -t qz F10
wait_for "[ -s '$d/rc2' ]" || fail "stop: F10 did not end the program"
[ "$(cat "$d/rc2" 2>/dev/null)" = 0 ] || fail "stop: exit status $(cat "$d/rc2" 2>/dev/null), expected 0"

# Signals whose default ends the process: the streams are written whole,
# the terminal is given back, the status is 128 + the signal.
for sig in USR1 XFSZ TERM; do
  d="$work/end-$sig"
  start "$d"
  tm send-keys -t qz 'FILE("kept.txt", 1, "O") :#1 := "kept"' Enter
  wait_for "screen | grep -q '^->FILE' && screen | grep -c '^->' | grep -q 2" || fail "$sig: the line did not run"
  kill -"$sig" "$pid"
  ended "$sig" $((128 + $(kill -l "$sig")))
  [ "$(bytes "$d/KEPT.TXT" 2>/dev/null)" = " k e p t \r \n " ] ||
    fail "$sig: the stream's file holds '$(bytes "$d/KEPT.TXT" 2>/dev/null)'"
done

# SIGTERM during a shell command typed at the prompt: no "Press a key" wait,
# the program ends when the command has.
d="$work/oscmd"
start "$d"
tm send-keys -t qz 'OS "touch mark; sleep 5"' Enter
wait_for "[ -e '$d/mark' ]" 5 || fail "oscmd: the command did not start"
kill -TERM "$pid"
ended oscmd 143

# A crash still gives the terminal back. (Deep nesting under a small hard
# stack limit no longer overflows the stack, it ends with its message: the
# fault signal comes from outside, and takes the handler's same road.)
d="$work/crash"
mkdir -p "$d"
start "$d" "ulimit -s 64;"
printf 'SHOW %s7\n' "$(printf '%.0s-' $(seq 3000))" > "$d/deep.mac"
tm send-keys -t qz 'GOSUB "deep.mac"' Enter
wait_for "screen | grep -q 'Expression too complex'" 5 || fail "crash: deep nesting under a small stack gave no message"
kill -SEGV "$pid"
ended crash 139
tm kill-session -t qz 2>/dev/null

# Stream mode. SIGTERM while standard output is a full pipe: the program
# ends at once, with the stream's buffered data in its file.
d="$work/pipe"
mkdir -p "$d"
cat > "$d/RUN.MAC" <<'MAC'
FILE("lines.txt", 1, "O") [:#1 := "a line of the stream file" {LCOUNT < 99}]
[SHOW "output that nobody reads, output that nobody reads, output that nobody reads" {1 < 2}]
MAC
mkfifo "$d/fifo"
exec 7<> "$d/fifo"   # a reader that never reads
(cd "$d" && exec "$qz" RUN.MAC < /dev/null > "$d/fifo" 2> "$d/err") &
pid=$!
wait_for "[ \"\$(state $pid)\" = S ]" 5 ||
  fail "pipe: the program is not waiting on the pipe (state $(state "$pid"))"
kill -TERM "$pid"
for _ in $(seq 40); do [ -d "/proc/$pid" ] && [ "$(state "$pid")" != Z ] || break; sleep 0.05; done
if [ -d "/proc/$pid" ] && [ "$(state "$pid")" != Z ]; then
  fail "pipe: SIGTERM did not end the program"
  kill -KILL "$pid" 2>/dev/null
fi
wait "$pid"
rc=$?
exec 7>&-
[ "$rc" = 143 ] || fail "pipe: exit status $rc, expected 143"
[ "$(grep -c '^a line of the stream file' "$d/LINES.TXT" 2>/dev/null)" = 100 ] ||
  fail "pipe: the stream file has $(grep -c . "$d/LINES.TXT" 2>/dev/null) lines, expected 100"

# SIGTERM during a child program: it is passed on, and the lines after the
# child do not run.
d="$work/child"
mkdir -p "$d"
cat > "$d/RUN.MAC" <<'MAC'
FILE("out.txt", 1, "O") :#1 := "before"
OS "echo started > mark; sleep 5"
:#1 := "after" SHOW "after"
MAC
start_time=$(date +%s%N)
(cd "$d" && exec "$qz" RUN.MAC < /dev/null > "$d/out" 2> "$d/err") &
pid=$!
for _ in $(seq 100); do [ -s "$d/mark" ] && break; sleep 0.05; done
kill -TERM "$pid"
wait "$pid"
rc=$?
elapsed=$(( ($(date +%s%N) - start_time) / 1000000 ))
[ "$rc" = 143 ] || fail "child: exit status $rc, expected 143"
[ "$elapsed" -lt 4000 ] || fail "child: the program waited for the child (${elapsed} ms)"
grep -q after "$d/out" && fail "child: the line after the child ran"
[ "$(bytes "$d/OUT.TXT" 2>/dev/null)" = " b e f o r e \r \n " ] ||
  fail "child: the stream's file holds '$(bytes "$d/OUT.TXT" 2>/dev/null)'"

# SIGTERM while a printer command does not read: the command hears it too,
# and nothing keeps the program from ending.
d="$work/printer"
mkdir -p "$d"
cat > "$d/RUN.MAC" <<'MAC'
FILE("keep.txt", 2, "O") :#2 := "kept"
[PRINT "a line for a printer command that never reads what it is given" {LCOUNT < 4000}]
MAC
start_time=$(date +%s%N)
(cd "$d" && QZ_PRINTER='|sleep 20' exec "$qz" RUN.MAC < /dev/null > "$d/out" 2> "$d/err") &
pid=$!
sleep 0.5
kill -TERM "$pid"
wait "$pid"
rc=$?
elapsed=$(( ($(date +%s%N) - start_time) / 1000000 ))
[ "$rc" = 143 ] || fail "printer: exit status $rc, expected 143"
[ "$elapsed" -lt 5000 ] || fail "printer: the program waited for the printer command (${elapsed} ms)"
[ "$(bytes "$d/KEEP.TXT" 2>/dev/null)" = " k e p t \r \n " ] ||
  fail "printer: the stream's file holds '$(bytes "$d/KEEP.TXT" 2>/dev/null)'"

# An end signal while the program waits for a key in stream mode.
d="$work/wait"
mkdir -p "$d"
mkfifo "$d/keys"
exec 8<> "$d/keys"
printf 'FILE("w.txt", 1, "O") :#1 := "written"\n' >&8
(cd "$d" && exec "$qz" < "$d/keys" > "$d/out" 2> "$d/err") &
pid=$!
for _ in $(seq 100); do grep -q -- '->.*->' "$d/out" 2>/dev/null && break; sleep 0.05; done
sleep 0.2
kill -USR2 "$pid"
wait "$pid"
rc=$?
exec 8>&-
[ "$rc" = $((128 + $(kill -l USR2))) ] || fail "wait: exit status $rc after SIGUSR2"
[ "$(bytes "$d/W.TXT" 2>/dev/null)" = " w r i t t e n \r \n " ] ||
  fail "wait: the stream's file holds '$(bytes "$d/W.TXT" 2>/dev/null)'"

finish "signals"
