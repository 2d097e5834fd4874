#!/usr/bin/env bash
# Runs every case directory under CASES through QZ in a fresh temporary
# directory and compares what it produced.
#
# A case directory holds:
#   runs          command lines, one per run (an empty line: no items); default "RUN.MAC"
#   *.MAC, files/ copied into the work directory before the first run
#   stdin         keys for every run (default: none)
#   expected.out  the transcripts of the runs, each followed by "exit N"
#   expected/     files that must exist afterwards with exactly these bytes
#   absent        names that must not exist afterwards, one per line
set -u
qz=$1
cases=$2
base=${QZ_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
passed=0
failed=0

for dir in "$cases"/*/; do
  name=$(basename "$dir")
  work=$(mktemp -d "$base/qzcase-XXXXXX")
  cp "$dir"/*.MAC "$work"/ 2>/dev/null
  [ -d "$dir/files" ] && cp -r "$dir/files/." "$work"/
  input=/dev/null
  [ -f "$dir/stdin" ] && input="$dir/stdin"
  runs=$'RUN.MAC'
  [ -f "$dir/runs" ] && runs=$(cat "$dir/runs")
  : > "$work/.transcript"
  while IFS= read -r line; do
    # shellcheck disable=SC2086
    (cd "$work" && timeout 20 "$qz" --stream $line < "$input" >> "$work/.transcript" 2>> "$work/.stderr")
    echo "exit $?" >> "$work/.transcript"
  done <<< "$runs"
  ok=1
  if ! cmp -s "$work/.transcript" "$dir/expected.out"; then
    ok=0
    echo "FAIL $name: transcript differs"
    diff "$dir/expected.out" "$work/.transcript" | head -20
  fi
  if [ -d "$dir/expected" ]; then
    for f in "$dir"/expected/*; do
      if ! cmp -s "$f" "$work/$(basename "$f")"; then
        ok=0
        echo "FAIL $name: file $(basename "$f") differs"
        [ -f "$work/$(basename "$f")" ] && od -c "$work/$(basename "$f")" | head -10
      fi
    done
  fi
  if [ -f "$dir/absent" ]; then
    while IFS= read -r f; do
      [ -n "$f" ] && [ -e "$work/$f" ] && { ok=0; echo "FAIL $name: $f exists"; }
    done < "$dir/absent"
  fi
  if [ $ok = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  rm -rf "$work"
done
echo "$passed passed, $failed failed"
[ $failed = 0 ]
