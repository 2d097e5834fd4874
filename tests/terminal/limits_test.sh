#!/usr/bin/env bash
# Resource limits and write errors, each in a scratch directory: the
# file-size limit, memory limits, the CPU-time limit, few open files, a small
# stack, full devices under streams, the capture file, standard output and
# the printer, an unwritable --screen file, a key file without end, and the
# files a child program must not inherit.
set -u
qz=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/../scratch_lib.sh" limits
cd "$work" || exit 1
# Runs qz in a fresh directory $1 with the rest as its arguments; the
# transcript goes to $1/out, stderr to $1/err, the status to $rc.
run() {
  local dir=$1
  shift
  mkdir -p "$work/$dir"
  (cd "$work/$dir" && "$@" > out 2> err)
  rc=$?
}
bytes() { od -An -c "$1" | tr -s ' \n' ' '; }

# The file-size limit: the write that meets it is a write error with the
# abort report; another stream's buffered data still reaches its file.
mkdir -p fsize
cat > fsize/RUN.MAC <<'MAC'
FILE("small.txt", 2, "O") :#2 := "small"
FILE("big.txt", 1, "O") $l := "0123456789012345678901234567890123456789012345678901234567890123456789"
[:#1 := $l {LCOUNT < 1199}]
SHOW "not reached"
MAC
run fsize sh -c "ulimit -f 1; exec '$qz' RUN.MAC < /dev/null"
[ "$rc" = 1 ] || fail "file-size limit: exit status $rc, expected 1"
head -1 fsize/out | grep -qx 'Cannot write BIG.TXT: file too large' ||
  fail "file-size limit: transcript '$(head -2 fsize/out)'"
grep -q '^Abort at ln 2 col' fsize/out || fail "file-size limit: no abort report"
[ "$(bytes fsize/SMALL.TXT 2>/dev/null)" = " s m a l l \r \n " ] ||
  fail "file-size limit: the other stream's file holds '$(bytes fsize/SMALL.TXT 2>/dev/null)'"
size=$(wc -c < fsize/BIG.TXT)
[ "$size" -gt 0 ] && [ "$size" -le 1024 ] || fail "file-size limit: BIG.TXT has $size bytes"

# Memory limits. A sanitizer build reserves far more address space than any
# limit that a normal build runs under, so these need the normal build.
if [ "${QZ_SANITIZE:-OFF}" = ON ]; then
  echo "note: memory-limit checks need the build without sanitizers; not run here"
else
  # The limit: what the program takes at rest, and room for a few MB.
  mkfifo rest.fifo
  sleep 5 > rest.fifo &
  holder=$!
  "$qz" < rest.fifo > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    peak=$(awk '/^VmPeak/ {print $2}' /proc/$pid/status 2>/dev/null)
    [ -n "$peak" ] && [ "$peak" -gt 3000 ] && break
    sleep 0.02
  done
  sleep 0.2
  peak=$(awk '/^VmPeak/ {print $2}' /proc/$pid/status 2>/dev/null)
  kill "$pid" "$holder" 2>/dev/null
  wait "$pid" "$holder" 2>/dev/null
  limit=$((peak + 2500))
  # A table that cannot be made: the message and the abort report, the old
  # tables kept (the variable, the open stream), the next line runs.
  for t in "/AV 32767:the variable tables" "/A@ 1,32767:the cell grid" "/AF 32767:the stream table"; do
    opt=${t%%:*}
    what=${t#*:}
    printf '$a := "kept" FILE("k.txt", 1, "O") :#1 := "one"\n%s\nSHOW $a :#1 := "two"\n' "$opt" > keys.txt
    run "mem${opt//[^A-Z@]/}" sh -c "ulimit -v $limit; exec '$qz' < '$work/keys.txt'"
    d="$work/mem${opt//[^A-Z@]/}"
    grep -qx "Not enough memory for $what" "$d/out" || fail "$opt under $limit kB: '$(tail -5 "$d/out")'"
    grep -q "^Abort at ln 0 col" "$d/out" || fail "$opt: no abort report"
    grep -qx "kept" "$d/out" || fail "$opt: the variable was lost"
    [ "$(bytes "$d/K.TXT" 2>/dev/null)" = " o n e \r \n t w o \r \n " ] ||
      fail "$opt: the stream's file holds '$(bytes "$d/K.TXT" 2>/dev/null)'"
    [ "$rc" = 0 ] || fail "$opt: exit status $rc, expected 0"
  done
  # Memory that runs out elsewhere ends the program, with the files written.
  {
    echo '/A$ 2000'
    echo 'FILE("keep.txt", 1, "O") :#1 := "kept"'
    # Each value its own text: equal values would share their bytes.
    echo '$s := ("A" *$ 32000)'
    for i in $(seq 1000); do echo "\$v$i := (\$s + \"$i\")"; done
    echo 'SHOW "not reached"'
  } > OOM.MAC
  run oom sh -c "ulimit -v $((peak + 6000)); exec '$qz' '$work/OOM.MAC' < /dev/null"
  [ "$rc" = 1 ] || fail "out of memory: exit status $rc, expected 1"
  grep -qx 'qz: Not enough memory: the program ends' oom/err || fail "out of memory: stderr '$(cat oom/err)'"
  [ "$(bytes oom/KEEP.TXT 2>/dev/null)" = " k e p t \r \n " ] || fail "out of memory: the stream's data was lost"
fi

# The CPU-time limit: SIGXCPU ends the program like any ending signal, with
# the stream's data in its file.
mkdir -p cpu
printf 'FILE("k.txt", 1, "O") :#1 := "kept"\n[{1 < 2}]\n' > cpu/RUN.MAC
run cpu sh -c "ulimit -S -t 1; exec '$qz' RUN.MAC < /dev/null"
[ "$rc" = $((128 + $(kill -l XCPU))) ] || fail "CPU-time limit: exit status $rc"
[ "$(bytes cpu/K.TXT 2>/dev/null)" = " k e p t \r \n " ] || fail "CPU-time limit: the file holds '$(bytes cpu/K.TXT 2>/dev/null)'"

# Fewer open files than the stream table allows: streams make room for each
# other and go on at their positions.
mkdir -p nofile
cat > nofile/RUN.MAC <<'MAC'
FILE("a.txt", 1, "O") :#1 := "a1"
FILE("b.txt", 2, "O") :#2 := "b1"
FILE("c.txt", 3, "A") :#3 := "c1"
:#1 := "a2" :#2 := "b2" :#3 := "c2"
MAC
# (Files the test itself inherited are closed first, so the limit is the
# program's alone: one file beside the standard three. The leak checker of a
# sanitizer build needs files of its own at the exit, so it is off here.)
run nofile env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" bash -c "exec < /dev/null; for fd in \$(ls /proc/\$\$/fd); do [ \$fd -gt 2 ] && eval \"exec \$fd>&-\"; done 2>/dev/null; ulimit -n 4; exec '$qz' RUN.MAC"
[ "$rc" = 0 ] || fail "few open files: exit status $rc, expected 0: $(head -2 nofile/out)"
for f in A B C; do
  l=$(echo "$f" | tr 'ABC' 'abc')
  [ "$(bytes nofile/$f.TXT 2>/dev/null)" = " ${l} 1 \r \n ${l} 2 \r \n " ] ||
    fail "few open files: $f.TXT holds '$(bytes nofile/$f.TXT 2>/dev/null)'"
done

# A small stack limit: deep nesting still ends with its message. (32 KB: the
# runtime of a sanitizer build needs more than 16 KB before the program starts.)
printf 'SHOW %s7\n' "$(printf '%.0s-' $(seq 3000))" > deep.keys
run stack sh -c "ulimit -S -s 32; exec '$qz' < '$work/deep.keys'"
[ "$rc" = 0 ] || fail "small stack: exit status $rc, expected 0"
grep -qx 'Expression too complex' stack/out || fail "small stack: '$(tail -3 stack/out | cut -c1-60)'"
# A small hard stack limit cannot be raised: the nesting stops early with the
# same message instead of overflowing the stack.
run hard-stack sh -c "ulimit -s 64; exec '$qz' < '$work/deep.keys'"
[ "$rc" = 0 ] || fail "small hard stack: exit status $rc, expected 0"
grep -qx 'Expression too complex' hard-stack/out || fail "small hard stack: '$(tail -3 hard-stack/out | cut -c1-60)'"

# Data that cannot be written at the final flush makes the status 1: a
# stream, the capture file, standard output.
printf 'FILE("c:\\dev\\full", 1, "O") :#1 := "x"\n' > stream.keys
run full-stream sh -c "exec '$qz' < '$work/stream.keys'"
[ "$rc" = 1 ] || fail "stream on a full disk: exit status $rc, expected 1"
grep -qx 'qz: cannot write C:\\DEV\\FULL: disk full' full-stream/err || fail "stream on a full disk: stderr '$(cat full-stream/err)'"
printf '/C c:\\dev\\full\nSHOW 1\n' > capture.keys
run full-capture sh -c "exec '$qz' < '$work/capture.keys'"
[ "$rc" = 1 ] || fail "capture file on a full disk: exit status $rc, expected 1"
run full-stdout sh -c "exec '$qz' < /dev/null > /dev/full"
[ "$rc" = 1 ] || fail "standard output on a full disk: exit status $rc, expected 1"
grep -q 'cannot write the standard output' full-stdout/err || fail "standard output: stderr '$(cat full-stdout/err)'"

# Printer output that cannot be written: once, with the abort report.
mkdir -p printer/dir
printf 'PRINT "hello"\nSHOW "not reached"\n' > printer/P.MAC
for target in "/dev/full:No space left on device" "missing/p.txt:No such file or directory" \
              "dir:Is a directory"; do
  name=${target%%:*}
  run printer env QZ_PRINTER="$name" "$qz" P.MAC
  [ "$rc" = 1 ] || fail "printer $name: exit status $rc, expected 1"
  [ "$(head -1 printer/out)" = "Cannot print to $name: ${target#*:}" ] || fail "printer $name: '$(head -2 printer/out)'"
  grep -q '^Abort at ln' printer/out || fail "printer $name: no abort report"
done
printf 'PRINT "one"\nPRINT "two"\n' > printer.keys
run printer env QZ_PRINTER=/dev/full sh -c "exec '$qz' < '$work/printer.keys'"
[ "$(grep -c '^Cannot print to' printer/out)" = 1 ] || fail "printer: the failure was not told once: $(cat printer/out)"
grep -qx -- '->PRINT "two"' printer/out || fail "printer: the session did not go on"
[ "$rc" = 1 ] || fail "printer in a session: exit status $rc, expected 1"

# --screen FILE that cannot be written is a usage error, at its first write.
echo 'SHOW 1' > S.MAC
run screen "$qz" --screen /dev/full "$work/S.MAC"
[ "$rc" = 2 ] || fail "--screen /dev/full: exit status $rc, expected 2"
grep -q 'cannot write the screen file /dev/full' screen/err || fail "--screen: stderr '$(cat screen/err)'"

# A key file without end is refused, not read into memory.
run keys timeout 10 "$qz" --keys /dev/zero
[ "$rc" = 2 ] || fail "--keys /dev/zero: exit status $rc, expected 2"
grep -q 'larger than 16 MiB' keys/err || fail "--keys /dev/zero: stderr '$(cat keys/err)'"

# A child program inherits none of the program's files.
mkdir -p fds
echo hello > fds/IN.TXT
cat > fds/RUN.MAC <<'MAC'
FILE("out.txt", 1, "O") :#1 := "x"
FILE("in.txt", 2, "I") SHOW :#2
/C cap.txt
OS "ls -l /proc/$$/fd > fds.txt"
MAC
run fds "$qz" --screen screen.txt RUN.MAC
inherited=$(grep -E "$work/fds/(OUT|IN|CAP|screen)" fds/fds.txt)
[ -z "$inherited" ] || fail "a child inherited: $inherited"
grep -q fds.txt fds/fds.txt || fail "the child's file list was not written"

finish limits
