#!/usr/bin/env bash
# A printer command that stops reading must not hold the program for ever:
# with BREAK on, a Ctrl-C (SIGINT) while the printer pipe is full gives up
# the printing with a message and the abort report, and the program goes on.
set -u
qz=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/../scratch_lib.sh" printer
cd "$work" || exit 1
python3 -c '
x = "x" * 30000
print("PRINT \"%s\"\nPRINT \"%s\"\nPRINT \"%s\"\nSHOW \"after\"" % (x, x, x))' > keys.txt
QZ_PRINTER='|exec sleep 60' "$qz" --keys keys.txt > out 2> err &
pid=$!
sleep 1
kill -INT "$pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "FAIL: the program still waits for the printer command 5 seconds after Ctrl-C"
  exit 1
fi
wait "$pid"
rc=$?
grep -qx 'Cannot print to |exec sleep 60: Interrupted system call' out ||
  { echo "FAIL: no printer failure in the transcript"; tail -c 300 out; exit 1; }
grep -q '^Abort at ln 0 col' out || { echo "FAIL: no abort report"; exit 1; }
grep -qx 'after' out || { echo "FAIL: the next line did not run"; exit 1; }
[ "$rc" = 1 ] || { echo "FAIL: exit status $rc, expected 1 (printed data was lost)"; exit 1; }
echo "printer break: ok"
