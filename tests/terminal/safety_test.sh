#!/usr/bin/env bash
# Files that are replaced whole survive a failed write: variable files and
# macro files under a file-size limit keep their old content, mode and
# links; a variable file cut short loads nothing; printer commands that fail
# are failures; buffered files are written while the program waits for a
# key; text files for people are UTF-8; a "#!" line lets a macro be a
# command; the history file (in a tmux pane) is only ever a regular file,
# made with mode 0600 and replaced whole when it is shortened; the browser's
# Edit hands the editor UTF-8.
set -u
qz=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/tmux_lib.sh"
cd "$work" || exit 1
bytes() { od -An -c "$1" | tr -s ' \n' ' '; }
# Runs qz in directory $1 with the rest as its arguments; stdout to $1/out,
# stderr to $1/err, the status in $rc.
run() {
  local dir=$1
  shift
  mkdir -p "$work/$dir"
  (cd "$work/$dir" && "$@" > out 2> err)
  rc=$?
}
# The files of a directory besides the run's own out and err (temporary
# files left behind would show here).
entries() { (cd "$1" && ls -A | grep -vx -e out -e err | tr '\n' ' '); }

# ---- a failed /SV keeps the old variable file ------------------------------
d=sv
mkdir -p $d
printf '$old := "precious"\n/SV keep.var\n' > $d/SAVE.MAC
run $d "$qz" SAVE.MAC
chmod 640 $d/KEEP.VAR
cp $d/KEEP.VAR $d/expected
printf '$old := ("x" *$ 30000)\n/SV keep.var\nSHOW "not reached"\n' > $d/BIG.MAC
run $d sh -c "ulimit -f 16; exec '$qz' BIG.MAC < /dev/null"
[ "$rc" = 1 ] || fail "/SV under a size limit: exit status $rc, expected 1"
[ "$(head -1 $d/out)" = "Cannot write KEEP.VAR: file too large" ] || fail "/SV under a size limit: '$(head -1 $d/out)'"
cmp -s $d/KEEP.VAR $d/expected || fail "/SV under a size limit: the old file became '$(head -c 40 $d/KEEP.VAR)'"
[ "$(stat -c %a $d/KEEP.VAR)" = 640 ] || fail "/SV under a size limit: mode $(stat -c %a $d/KEEP.VAR)"
[ "$(entries $d)" = "BIG.MAC KEEP.VAR SAVE.MAC expected " ] || fail "/SV under a size limit left: $(entries $d)"
# A save that succeeds keeps the mode, and through a link writes the target.
mkdir -p $d/real
mv $d/KEEP.VAR $d/real/KEEP.VAR
ln -s real/KEEP.VAR $d/link.var
printf '$new := "fresh"\n/SV link.var\n' > $d/NEW.MAC
run $d "$qz" NEW.MAC
[ "$rc" = 0 ] || fail "/SV through a link: exit status $rc"
[ -L $d/link.var ] || fail "/SV through a link: the link was replaced"
[ "$(bytes $d/real/KEEP.VAR)" = ' $ n e w \r \n f r e s h \r \n ' ] || fail "/SV through a link: '$(bytes $d/real/KEEP.VAR)'"
[ "$(stat -c %a $d/real/KEEP.VAR)" = 640 ] || fail "/SV: mode $(stat -c %a $d/real/KEEP.VAR), expected 640 kept"
# The append form adds to the old content, and under the limit keeps it.
printf '$more := "m"\n/SV link.var,A\n' > $d/ADD.MAC
run $d "$qz" ADD.MAC
[ "$(bytes $d/real/KEEP.VAR)" = ' $ n e w \r \n f r e s h \r \n $ m o r e \r \n m \r \n ' ] ||
  fail "/SV ,A: '$(bytes $d/real/KEEP.VAR)'"
cp $d/real/KEEP.VAR $d/expected
printf '$old := ("x" *$ 30000)\n/SV link.var,A\n' > $d/BIGADD.MAC
run $d sh -c "ulimit -f 16; exec '$qz' BIGADD.MAC < /dev/null"
[ "$rc" = 1 ] && cmp -s $d/real/KEEP.VAR $d/expected || fail "/SV ,A under a size limit: status $rc, file changed"

# ---- /LV of a file cut short loads nothing ----------------------------------
d=lv
mkdir -p $d
printf '$a\r\nfirst\r\n$s\r\nxxxx' > $d/CUT1.VAR    # cut inside a value
printf '$a\r\nfirst\r\n$s\r\n' > $d/CUT2.VAR        # a name without its value
for f in CUT1 CUT2; do
  printf '/LV %s.var\nSHOW "a=" + $a\n' "$f" > $d/LOAD.MAC
  run $d "$qz" LOAD.MAC
  [ "$rc" = 1 ] || fail "/LV $f: exit status $rc, expected 1"
  [ "$(head -1 $d/out)" = "Cannot load $f.VAR: the file is cut short; nothing loaded" ] || fail "/LV $f: '$(head -1 $d/out)'"
  grep -q first $d/out && fail "/LV $f: a part of the file was loaded"
done
printf '$a\r\nfirst\r\n$s\nwhole\n' > $d/WHOLE.VAR
printf '/LV whole.var\nSHOW $a\nSHOW $s\n' > $d/LOAD.MAC
run $d "$qz" LOAD.MAC
[ "$rc" = 0 ] && [ "$(cat $d/out | tr '\n' ' ')" = "first whole " ] || fail "/LV of a whole file: status $rc, '$(cat $d/out)'"

# ---- a failed /SM keeps the old macro file ----------------------------------
d=sm
mkdir -p $d
{ printf 'SHOW "'; head -c 30000 /dev/zero | tr '\0' x; printf '"\r\n'; } > $d/BIG.MAC
cp $d/BIG.MAC $d/expected
printf '/LM big.mac\n/SM big.mac\n' > $d/SAVE.MAC
run $d sh -c "ulimit -f 16; exec '$qz' SAVE.MAC < /dev/null"
[ "$rc" = 1 ] || fail "/SM under a size limit: exit status $rc, expected 1"
[ "$(head -1 $d/out)" = "Cannot write BIG.MAC: file too large" ] || fail "/SM under a size limit: '$(head -1 $d/out)'"
cmp -s $d/BIG.MAC $d/expected || fail "/SM under a size limit: the file has $(wc -c < $d/BIG.MAC) bytes"
[ "$(entries $d)" = "BIG.MAC SAVE.MAC expected " ] || fail "/SM under a size limit left: $(entries $d)"

# ---- a printer command that fails is a printing failure ----------------------
d=printer
mkdir -p $d
printf 'PRINT "hello"\n' > $d/P.MAC
while IFS=: read -r cmd how; do
  run $d env QZ_PRINTER="$cmd" "$qz" P.MAC
  [ "$rc" = 1 ] || fail "printer '$cmd': exit status $rc, expected 1"
  grep -qF "Cannot print to $cmd: $how" $d/out $d/err || fail "printer '$cmd': '$(cat $d/out $d/err)'"
done <<'TABLE'
|cat >/dev/null; exit 3:the command ended with exit status 3
|kill -9 $$:the command was ended by signal 9
|cat > /dev/full:
|false:
|no-such-printer-command-qz:
TABLE
run $d env QZ_PRINTER='|cat > printed.txt' "$qz" P.MAC
[ "$rc" = 0 ] && [ "$(cat $d/printed.txt)" = hello ] || fail "a printer command that works: status $rc"

# ---- buffered files are written while the program waits for a key -----------
d=idle
mkdir -p $d
mkfifo $d/keys
(cd $d && exec "$qz" < keys > out 2> err) &
pid=$!
exec 3> $d/keys
printf '/C cap.txt\nSHOW "caf\xc3\xa9"\nFILE("data.txt", 3, "O") :#3 := "row"\n' >&3
wait_for "grep -q 'caf' '$d/CAP.TXT'" 5 || fail "idle: the capture file holds '$(bytes $d/CAP.TXT 2>/dev/null)'"
wait_for "[ \"\$(bytes '$d/DATA.TXT')\" = ' r o w \r \n ' ]" 5 || fail "idle: the stream's file holds '$(bytes $d/DATA.TXT 2>/dev/null)'"
exec 3>&-
wait $pid
# The capture file is UTF-8 text.
grep -q "$(printf 'SHOW "caf\xc3\xa9"')" $d/CAP.TXT || fail "capture: not UTF-8: '$(bytes $d/CAP.TXT)'"

# ---- macro files are UTF-8; code page 437 bytes load unchanged ---------------
d=utf8
mkdir -p $d
printf 'SHOW "tr\xc3\xa8s", ASC "\xc3\xa8", ASC "\x8a"\r\n' > $d/T.MAC
run $d "$qz" T.MAC
[ "$(cat $d/out | tr '\n' '|')" = "$(printf 'tr\xc3\xa8s| 138 | 138 |')" ] || fail "UTF-8 macro file: '$(cat $d/out)'"
# Saved as UTF-8, codes below 128 as they are; a character code page 437
# lacks (the euro sign) was three codes and is saved as their glyphs.
printf '$m := "\xc3\xa8\xe2\x82\xac"\n/LM t.mac\n/SM t.mac\n/SM t.mac,A\n' > $d/keys
run $d sh -c "exec '$qz' < keys"
[ "$(bytes $d/T.MAC)" = "$(printf 'SHOW "tr\xc3\xa8s", ASC "\xc3\xa8", ASC "\xc3\xa8"\r\nSHOW "tr\xc3\xa8s", ASC "\xc3\xa8", ASC "\xc3\xa8"\r\n' > $d/expected; bytes $d/expected)" ] ||
  fail "/SM of a UTF-8 file: '$(bytes $d/T.MAC)'"

# ---- a "#!" first line: the macro runs as a command ---------------------------
d=shebang
mkdir -p $d/bin
ln -s "$qz" $d/bin/qz
printf '#!/usr/bin/env qz\nSHOW "run as a command"\n]\n' > $d/cmd.mac
chmod +x $d/cmd.mac
run $d env PATH="$work/$d/bin:$PATH" ./cmd.mac
[ "$(head -1 $d/out)" = "run as a command" ] || fail "#!: '$(head -1 $d/out)'"
grep -q '^Abort at ln 2 col 1 of macro 1' $d/out || fail "#!: the line count changed: '$(grep Abort $d/out)'"
printf '/LM cmd.mac\nOS "rm cmd.mac"\n/SM cmd.mac\n' > $d/keys
run $d sh -c "exec '$qz' < keys"
[ "$(head -1 $d/CMD.MAC 2>/dev/null)" = '#!/usr/bin/env qz' ] || fail "#!: the line was not saved: '$(ls $d)'"

# ---- the history file (terminal mode) -----------------------------------------
screen() { tm capture-pane -p -t "$1"; }
# Starts qz in a pane with QZ_HISTORY=$2, in directory $work/$1, types
# "SHOW $3" and waits for its result.
type_line() {
  local name=$1 history=$2 value=$3 limit=${4:-}
  mkdir -p "$work/$name"
  tm new-session -d -s "$name" -x 80 -y 25 -c "$work/$name" \
    "$limit QZ_HISTORY='$history' '$qz'; echo \$? > '$work/$name/rc'; exec sleep 300"
  wait_for "screen $name | tail -1 | grep -q '0Quit'" || fail "$name: no prompt"
  tm send-keys -t "$name" "SHOW $value" Enter
  wait_for "screen $name | grep -q '^ $value *\$'" 5 || fail "$name: the typed line did not run (hung?)"
  tm send-keys -t "$name" C-d
  wait_for "[ -s '$work/$name/rc' ]" 5 || fail "$name: the program did not end"
  tm kill-session -t "$name" 2>/dev/null
}
# A new file is made with mode 0600, and is UTF-8.
type_line new "$work/new/state/history" 11
[ "$(stat -c %a new/state/history 2>/dev/null)" = 600 ] || fail "history: a new file has mode $(stat -c %a new/state/history 2>/dev/null)"
tm new-session -d -s utf -x 80 -y 25 -c "$work/new" "QZ_HISTORY='$work/new/state/history' '$qz'; exec sleep 300"
wait_for "screen utf | tail -1 | grep -q '0Quit'" || fail "history utf: no prompt"
tm send-keys -t utf 'SHOW "é"' Enter
wait_for "screen utf | grep -q '^é *\$'" 5 || fail "history utf: the line did not run"
tm send-keys -t utf C-d
wait_for "grep -q 'SHOW \"é\"' '$work/new/state/history'" 5 || fail "history: not UTF-8: '$(bytes new/state/history)'"
tm kill-session -t utf 2>/dev/null
# A FIFO is neither waited on nor written; a link to a regular file is
# followed and the file's mode is left as it is.
mkdir -p fifo
mkfifo fifo/history
chmod 644 fifo/history
type_line fifo "$work/fifo/history" 12
[ -p fifo/history ] && [ "$(stat -c %a fifo/history)" = 644 ] || fail "history FIFO: mode or kind changed"
mkdir -p link
printf 'SHOW 1\n' > link/target
chmod 644 link/target
ln -s target link/history
type_line link "$work/link/history" 13
[ -L link/history ] || fail "history link: the link was replaced"
[ "$(stat -c %a link/target)" = 644 ] || fail "history link: the target's mode became $(stat -c %a link/target)"
[ "$(tail -1 link/target)" = "SHOW 13" ] || fail "history link: the line was not kept: '$(tail -1 link/target)'"
# A file without end is not read forever.
type_line zero /dev/zero 14
# Shortening replaces the file whole: under a size limit the old file stays
# as it was; without one, the newest 1000 lines remain.
mkdir -p short
seq -f 'SHOW %g' 2000 > short/history
cp short/history short/expected
type_line short "$work/short/history" 15 "ulimit -f 8;"
cmp -s short/history short/expected || fail "history under a size limit: the file changed ($(wc -l < short/history) lines, last '$(tail -1 short/history)')"
[ "$(entries short)" = "expected history rc " ] || fail "history under a size limit left: $(entries short)"
chmod 640 short/history
type_line short "$work/short/history" 16
[ "$(wc -l < short/history)" = 1000 ] && [ "$(head -1 short/history)" = "SHOW 1002" ] &&
  [ "$(tail -1 short/history)" = "SHOW 16" ] ||
  fail "history shortened: $(wc -l < short/history) lines, '$(head -1 short/history)' .. '$(tail -1 short/history)'"
[ "$(stat -c %a short/history)" = 640 ] || fail "history shortened: mode $(stat -c %a short/history)"

# The browser's Edit hands the editor UTF-8 and takes UTF-8 back.
mkdir -p edit
cat > edit/ed.sh <<'SCRIPT'
cp "$1" "$(dirname "$0")/seen"
printf 'SHOW "\303\274"' > "$1"
SCRIPT
printf 'SHOW "\x82"\r' > edit/DEMO.MAC   # code page 437: e acute
printf 'SHOW "\xc3\xa9"\r' > edit/expected
tm new-session -d -s edit -x 80 -y 25 -c "$work/edit" \
  "VISUAL= EDITOR='sh $work/edit/ed.sh' '$qz' /LM DEMO.MAC,2; exec sleep 300"
wait_for "screen edit | tail -1 | grep -q '7Browse'" || fail "edit: no prompt"
tm send-keys -t edit F7
wait_for "screen edit | tail -1 | grep -q '0Done'" || fail "edit: no kind menu"
tm send-keys -t edit F3
wait_for "screen edit | tail -1 | grep -q '^1Edit'" || fail "edit: no list menu"
tm send-keys -t edit Up F1
wait_for "[ -e '$work/edit/seen' ] && screen edit | grep -q 'SHOW \"ü\"'" 5 || fail "edit: the edited text is not shown"
[ "$(bytes edit/seen)" = "$(bytes edit/expected)" ] || fail "edit: the editor's file is '$(bytes edit/seen)'"
tm send-keys -t edit F10
wait_for "screen edit | tail -1 | grep -q '0Done'" || fail "edit: F10 did not go back"
tm send-keys -t edit F10
wait_for "screen edit | tail -1 | grep -q '7Browse'" || fail "edit: no prompt after the browser"
tm send-keys -t edit 'GOSUB "DEMO.MAC"' Enter
wait_for "screen edit | grep -q '^ü *\$'" 5 || fail "edit: the edited macro did not show ü: $(screen edit | head -5)"
tm kill-session -t edit 2>/dev/null

finish safety
