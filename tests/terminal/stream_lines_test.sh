#!/usr/bin/env bash
# Typed lines as long as the longest string in stream mode: a line of 32766
# characters runs whole (with the blank the console appends it is 32767); a
# longer one is not run, and standard error says so.
set -u
qz=$1
. "$(dirname "$0")/../scratch_lib.sh" lines
cd "$work" || exit 1
export QZ_PRINTER="$work/printer.txt" QZ_HISTORY="$work/history"

# "SHOW 1", blanks, "SHOW 77": exactly n characters.
line() { printf 'SHOW 1%*sSHOW 77' $(($1 - 13)) ''; }

{ line 32766; printf '\nSHOW 8\n'; } | "$qz" > out 2> err
rc=$?
[ "$rc" = 0 ] || fail "32766: exit status $rc"
grep -q '^ 77 $' out || fail "32766: the end of the line did not run: $(tail -c 200 out)"
grep -q '^ 8 $' out || fail "32766: the next line did not run"
[ -s err ] && fail "32766: stderr: $(cat err)"

{ line 32767; printf '\nSHOW 8\n'; } | "$qz" > out 2> err
rc=$?
[ "$rc" = 0 ] || fail "32767: exit status $rc"
grep -q '^ 77 $' out && fail "32767: the cut line ran"
grep -q '^ 8 $' out || fail "32767: the next line did not run"
[ "$(cat err)" = "qz: a typed line longer than 32766 characters was not taken" ] \
  || fail "32767: stderr was '$(cat err)'"

finish "stream line"
