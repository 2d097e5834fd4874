#!/usr/bin/env bash
# Stream mode through the probe: keys from standard input byte by byte (line
# feed, CR LF and CR each one Enter), the transcript on standard output, the
# end of the keys, key scripts with <snap>, and SIGTERM.
set -u
probe=$1
. "$(dirname "$0")/../scratch_lib.sh" stream

printf 'a\r\ne\nc\rd\x80' | "$probe" "$work/log" > "$work/out"
rc=$?
[ "$rc" = 0 ] || fail "stdin: exit status $rc, expected 0"
keys=$(sed -n 's/^key //p' "$work/log" | tr '\n' ' ')
# A byte that is no UTF-8 is the character of its code.
[ "$keys" = "97 13 101 13 99 13 100 128 char " ] || fail "stdin: keys were '$keys'"
grep -q '^end 0$' "$work/log" || fail "stdin: the end handler was not called with 0"
expected="PROBE READY red►last key 97   last key 13   last key 101   last key 13   last key 99   last key 13   last key 100   last key 128 char   "
[ "$(cat "$work/out")" = "$expected" ] || fail "stdin: transcript was '$(head -c 300 "$work/out")'"

# A key script with snapshots: one at <snap>, one at the end.
printf 'x<snap><F1>' > "$work/keys"
"$probe" "$work/log" --keys "$work/keys" --screen "$work/screen" < /dev/null > "$work/out"
[ "$(grep -c '^--- screen' "$work/screen")" = 2 ] || fail "snap: $(grep -c '^--- screen' "$work/screen") snapshots"
[ "$(sed -n 2p "$work/screen")" = "PROBE READY red►" ] || fail "snap: first row '$(sed -n 2p "$work/screen")'"
[ "$(sed -n 4p "$work/screen")" = "last key 120" ] || fail "snap: the snapshot came at the wrong time"
[ "$(sed -n 30p "$work/screen")" = "last key 187" ] || fail "snap: the final snapshot"
[ "$(wc -l < "$work/screen")" = 52 ] || fail "snap: $(wc -l < "$work/screen") lines"

# SIGTERM while waiting for a key: the end handler runs.
mkfifo "$work/fifo"
sleep 30 > "$work/fifo" &
holder=$!
"$probe" "$work/term.log" < "$work/fifo" > "$work/out" &
pid=$!
for _ in $(seq 100); do grep -q '^pid' "$work/term.log" 2>/dev/null && break; sleep 0.05; done
kill -TERM "$pid"
wait "$pid"
rc=$?
kill "$holder" 2>/dev/null
[ "$rc" = 143 ] || fail "term: exit status $rc"
grep -q '^end 143$' "$work/term.log" || fail "term: the end handler was not called"
grep -q 'PROBE READY' "$work/out" || fail "term: the transcript was lost"

finish stream
