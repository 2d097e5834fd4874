#!/usr/bin/env bash
# Where Qz's time goes in each benchmark workload: runs the macros of
# bench/qz under callgrind (all workloads at once, one process each) and
# prints the top functions by instructions, exclusive and inclusive.
# Usage: bench/profile.sh [-o OUTDIR] [-r] [-t TOP] [WORKLOAD...]
#   OUTDIR keeps callgrind.out.<workload> and <workload>.txt (default: a temp dir,
#   removed afterwards); -r reports on the profiles already in OUTDIR without
#   running anything; TOP is the number of functions shown (default 25).
# The default set leaves out string: its 3.3 million appends of up to 32 KB
# take hours under callgrind (name it to run it anyway).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=""
top=25
reuse=0
while getopts "o:rt:h" opt; do
  case $opt in
    o) out=$OPTARG ;;
    r) reuse=1 ;;
    t) top=$OPTARG ;;
    *) sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed" >&2; exit 2; }
[ -x "$root/build/qz" ] || make -C "$root" >/dev/null
qz=$root/build/qz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/bench/qz/*.mac "$work"/
if [ -z "$out" ]; then out=$work/profiles; fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(count dvars125 call gosub args lines)
declare -A extra=([gosub]="incr.mac")

[ $reuse -eq 0 ] || [ -n "$out" ] || { echo "-r needs -o OUTDIR" >&2; exit 2; }
for w in "${workloads[@]}"; do
  [ $reuse -eq 0 ] || continue
  [ -f "$work/$w.mac" ] || { echo "no macro bench/qz/$w.mac" >&2; exit 2; }
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out.$w" \
    "$qz" "$w.mac" ${extra[$w]:-} </dev/null >"$out/$w.stdout" 2>"$out/$w.valgrind") &
done
wait

# callgrind_annotate lists a function once per source file that lent it code
# (inlined headers); the exclusive counts are summed per function and the
# inclusive ones take the largest entry, which already holds the others.
by_function() {
  grep -E '^ *[0-9,]+ \([ 0-9.]+%\)  ' | grep -v 'PROGRAM TOTALS' |
    sed -E 's/^ *([0-9,]+) \([ 0-9.]+%\)  [^:]*:(.*)$/\1\t\2/; s/ \[[^]]*\]$//' |
    awk -F'\t' -v mode="$1" -v total="$2" '{
      gsub(",", "", $1); n = $1 + 0; f = $2
      gsub(/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/, "std::string", f)
      gsub(/std::basic_string_view<char, std::char_traits<char> >/, "std::string_view", f)
      gsub(/\(anonymous namespace\)::/, "", f)
      if (mode == "sum") v[f] += n; else if (n > v[f] + 0) v[f] = n
    } END { for (f in v) printf "%14.0f %6.2f%%  %s\n", v[f], 100 * v[f] / total, f }' |
    sort -k1,1nr | head -n "$top"
}

for w in "${workloads[@]}"; do
  total=$(callgrind_annotate "$out/callgrind.out.$w" 2>/dev/null | grep 'PROGRAM TOTALS' |
    sed -E 's/^ *([0-9,]+).*/\1/; s/,//g')
  {
    echo "=== $w: $total instructions; output: $(tr -s ' \n' ' ' <"$out/$w.stdout")"
    echo "--- exclusive (the function's own instructions, inlined code included)"
    callgrind_annotate --auto=no --threshold=100 "$out/callgrind.out.$w" 2>/dev/null | by_function sum "$total"
    echo "--- inclusive (with everything it calls)"
    callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$out/callgrind.out.$w" 2>/dev/null |
      by_function max "$total"
  } | tee "$out/$w.txt"
done
[ "$out" = "$work/profiles" ] || echo "profiles kept in $out"
