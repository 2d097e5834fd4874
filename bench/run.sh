#!/usr/bin/env bash
# Times whole processes, side by side on this machine: the Qz macros in
# bench/qz and the same programs for python3 (run with -S), Regina REXX, Tcl,
# bc and awk (mawk, for the stream workload). Each workload gives every tool
# about 100 ms of work or more (the start-up rows excepted), and the runs of
# the tools are interleaved.
# Every run's output is checked; a wrong result is reported and never timed
# as if it were good.
#
# Usage: bench/run.sh [-n RUNS] [-w WORKLOADS] [-q QZ_BINARY]
#   -n RUNS       runs per cell, the median is shown (default 5, or $BENCH_RUNS)
#   -w WORKLOADS  comma-separated subset of: prompt,start,count,dvars,dvars125,call,gosub,args,string,lines,strwords
#   -q BINARY     the qz program to time (default build/qz, built when missing)
# Exit status: 0 when every result was right, 1 when any was wrong, 2 for usage.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
runs=${BENCH_RUNS:-5}
only=""
qz=""

usage() { sed -n '10,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while getopts "n:w:q:h" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    w) only=$OPTARG ;;
    q) qz=$OPTARG ;;
    *) usage ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "run count must be a positive number: $runs" >&2; exit 2; }

if [ -z "$qz" ]; then
  qz=$root/build/qz
  if [ ! -x "$qz" ]; then
    echo "build/qz is missing: running make" >&2
    make -C "$root" >/dev/null || { echo "make failed" >&2; exit 2; }
  fi
fi
[ -x "$qz" ] || { echo "not an executable: $qz" >&2; exit 2; }
qz=$(cd "$(dirname "$qz")" && pwd)/$(basename "$qz")

# The workloads: id, label, Qz arguments, expected Qz output, arguments for
# the other languages' programs, their expected output. Outputs are compared
# as words, numbers in %.15g form, so 100000 and 100000.0 agree.
ids=(prompt start count dvars dvars125 call gosub args string lines strwords)
declare -A label qzargs qzwant args want
label[prompt]="start-up to the first prompt (no keys)"
qzargs[prompt]="";                  qzwant[prompt]="Qz Ruze Inter-active Qzpression Interpreter 0.4b Enter runs a line. F10 or Ctrl-D quits. README.md describes the language. ->"
args[prompt]="";                    want[prompt]=""
label[start]="start-up only (prints 0)"
qzargs[start]="start.mac";          qzwant[start]="0"
args[start]="";                     want[start]="0"
label[count]="counting loop, 4,000,000 passes"
qzargs[count]="count.mac";          qzwant[count]="7999998000000"
args[count]="";                     want[count]="7999998000000"
label[dvars]="500 DOUBLEs by position, 6000 passes"
qzargs[dvars]="dvars.mac";          qzwant[dvars]="6000 1500000 3000000 751500000"
args[dvars]="500 6000";             want[dvars]="6000 1500000 3000000 751500000"
label[dvars125]="125 DOUBLEs by position, 24000 passes"
qzargs[dvars125]="dvars125.mac";    qzwant[dvars125]="24000 1512000 3000000 189000000"
args[dvars125]="125 24000";          want[dvars125]="24000 1512000 3000000 189000000"
label[call]="2,000,000 CALL/RETURN pairs"
qzargs[call]="call.mac";            qzwant[call]="2000000"
args[call]="";                      want[call]="2000000"
label[gosub]="2,000,000 GOSUBs of a 2-line macro"
qzargs[gosub]="gosub.mac incr.mac"; qzwant[gosub]="2000000 4000000"
args[gosub]="";                     want[gosub]="2000000 4000000"
label[args]="1,000,000 passes calling words with argument lists"
qzargs[args]="args.mac";            qzwant[args]="599996400012"
args[args]="";                      want[args]="599996400012"
label[lines]="800,000 lines to a text stream and back"
qzargs[lines]="lines.mac";          qzwant[lines]="800000"
args[lines]="";                     want[lines]="800000"
label[string]="32767-byte string by appends, 100x"
qzargs[string]="string.mac";        qzwant[string]="-1 -1"
args[string]="";                    want[string]="32767 1"
label[strwords]="HAS, MID, LEFT, UCASE on an 80-character line, 400,000x"
qzargs[strwords]="strwords.mac";    qzwant[strwords]="27200000 80 brown fox jumps over 43 68"
args[strwords]="";                  want[strwords]="27200000 80 brown fox jumps over 43 68"

if [ -n "$only" ]; then
  IFS=, read -r -a picked <<<"$only"
  for w in "${picked[@]}"; do
    [ -n "${label[$w]+x}" ] || { echo "unknown workload: $w" >&2; usage; }
  done
  ids=("${picked[@]}")
fi

# The languages found on this machine; Qz is always first.
langs=(qz)
declare -A tool
# python3 may be a version manager's shim script: time the interpreter itself.
if command -v python3 >/dev/null 2>&1; then
  langs+=(python3)
  tool[python3]=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null)
  [ -x "${tool[python3]}" ] || tool[python3]=python3
else
  echo "skipped: python3 is not installed"
fi
if command -v regina >/dev/null 2>&1; then langs+=(rexx); tool[rexx]=regina
elif command -v rexx >/dev/null 2>&1; then langs+=(rexx); tool[rexx]=rexx
else echo "skipped: REXX (regina or rexx) is not installed"; fi
command -v tclsh >/dev/null 2>&1 && { langs+=(tcl); tool[tcl]=tclsh; } \
  || echo "skipped: Tcl (tclsh) is not installed"
command -v bc >/dev/null 2>&1 && { langs+=(bc); tool[bc]=bc; } \
  || echo "skipped: bc is not installed"
if command -v mawk >/dev/null 2>&1; then langs+=(awk); tool[awk]=mawk
elif command -v awk >/dev/null 2>&1; then langs+=(awk); tool[awk]=awk
else echo "skipped: awk is not installed"; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Qz runs in a scratch directory holding copies of its macros, so that a
# macro loaded by name can never leave a file behind in the tree.
cp "$bench"/qz/*.mac "$work"/

normalize() {
  tr -s ' \t\r\n' '\n\n\n\n' <"$1" | awk 'NF {
    if ($1 ~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)$/) printf "%s ", sprintf("%.15g", $1 + 0)
    else printf "%s ", $1 } END { print "" }' | sed 's/ $//'
}

# Sets cmd to the command line of one cell; empty when the language cannot
# do the workload.
command_for() {
  local lang=$1 id=$2 file a b
  cmd=()
  if [ "$lang" = qz ]; then
    read -r -a cmd <<<"${qzargs[$id]}"
    cmd=("$qz" "${cmd[@]}")
    return
  fi
  case $lang in
    python3) file=$bench/python/${id%125}.py ;;
    rexx) file=$bench/rexx/${id%125}.rexx ;;
    tcl) file=$bench/tcl/${id%125}.tcl ;;
    bc) file=$bench/bc/${id%125}.bc ;;
    awk) file=$bench/awk/${id%125}.awk ;;
  esac
  [ -f "$file" ] || return
  read -r a b <<<"${args[$id]}"
  if [ "$lang" = bc ]; then
    cmd=(bc -q)
    if [ -n "$a" ]; then
      printf 'count = %s; passes = %s\n' "$a" "$b" >"$work/$id.params.bc"
      cmd+=("$work/$id.params.bc")
    fi
    cmd+=("$file")
  elif [ "$lang" = awk ]; then
    cmd=("${tool[awk]}" -f "$file")
  elif [ "$lang" = python3 ]; then
    # -S: without the site hook, whose package imports are start-up cost
    # that has nothing to do with the language.
    cmd=("${tool[python3]}" -S "$file")
    [ -n "$a" ] && cmd+=("$a" "$b")
  else
    cmd=("${tool[$lang]}" "$file")
    [ -n "$a" ] && cmd+=("$a" "$b")
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A cell
wrong=0
notes=()
echo "runs per cell: $runs"
echo "qz: $qz"
for lang in "${langs[@]}"; do
  case $lang in
    python3) echo "python3: ${tool[python3]} ($("${tool[python3]}" --version 2>&1))" ;;
    rexx) echo "rexx: $(command -v "${tool[rexx]}") ($("${tool[rexx]}" -v 2>&1 | head -n 1))" ;;
    tcl) echo "tcl: $(command -v tclsh) ($(echo 'puts [info patchlevel]' | tclsh))" ;;
    bc) echo "bc: $(command -v bc) ($(bc --version 2>/dev/null | head -n 1))" ;;
    awk) echo "awk: $(command -v "${tool[awk]}")" ;;
  esac
done
# The runs are interleaved: run r of every language comes before run r + 1
# of any, so that a slow phase of the machine falls on all of them alike.
# One process per run: a cell is the median of its runs.
declare -A times status
for id in "${ids[@]}"; do
  for lang in "${langs[@]}"; do
    command_for "$lang" "$id"
    if [ ${#cmd[@]} -eq 0 ]; then status[$id,$lang]="n/a"; else status[$id,$lang]=ok; fi
    times[$id,$lang]=""
  done
  for ((r = 0; r < runs; r++)); do
    for lang in "${langs[@]}"; do
      [ "${status[$id,$lang]}" = ok ] || continue
      command_for "$lang" "$id"
      expect=${want[$id]}
      [ "$lang" = qz ] && expect=${qzwant[$id]}
      t0=$EPOCHREALTIME
      (cd "$work" && exec "${cmd[@]}" </dev/null >"$work/out" 2>"$work/err")
      rc=$?
      t1=$EPOCHREALTIME
      got=$(normalize "$work/out")
      if [ "$lang" = qz ] && grep -q "Not available yet" "$work/out" "$work/err"; then
        status[$id,$lang]="not built"
        notes+=("$id on qz: not built yet: $(grep -h -m1 'Not available yet' "$work/out" "$work/err")")
        continue
      fi
      if [ $rc -ne 0 ] || [ "$got" != "$expect" ]; then
        status[$id,$lang]=WRONG
        wrong=1
        echo "!!!!! WRONG RESULT: $id on $lang (exit $rc)" >&2
        echo "!!!!!   expected: $expect" >&2
        echo "!!!!!   got:      $got" >&2
        head -c 600 "$work/err" >&2
        notes+=("$id on $lang: WRONG RESULT (got '$got', expected '$expect', exit $rc)")
        continue
      fi
      times[$id,$lang]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }') "
    done
  done
  for lang in "${langs[@]}"; do
    if [ "${status[$id,$lang]}" = ok ]; then
      cell[$id,$lang]=$(printf '%s\n' ${times[$id,$lang]} | median)
    else
      cell[$id,$lang]=${status[$id,$lang]}
    fi
    printf '  %-9s %-8s %s\n' "$id" "$lang" "${cell[$id,$lang]}" >&2
  done
done

# The table: median seconds; for the other languages also time / Qz time
# (below 1 means faster than Qz).
echo
printf '| workload |'
for lang in "${langs[@]}"; do printf ' %s |' "$lang"; done
echo
printf '|---|'
for lang in "${langs[@]}"; do printf -- '---:|'; done
echo
for id in "${ids[@]}"; do
  printf '| %s |' "${label[$id]}"
  base=${cell[$id,qz]}
  for lang in "${langs[@]}"; do
    v=${cell[$id,$lang]}
    if [[ $v =~ ^[0-9.]+$ ]]; then
      if [ "$lang" != qz ] && [[ $base =~ ^[0-9.]+$ ]]; then
        printf ' %.3f s (%sx) |' "$v" "$(awk -v a="$v" -v b="$base" 'BEGIN { r = a / b; printf (r < 0.1 ? "%.3f" : "%.2f"), r }')"
      else
        printf ' %.3f s |' "$v"
      fi
    else
      printf ' %s |' "$v"
    fi
  done
  echo
done
echo
echo "Median wall time of the whole process over $runs runs; (Nx) is the time divided by Qz's."
for n in "${notes[@]}"; do echo "note: $n"; done
if [ $wrong -ne 0 ]; then
  echo "!!!!! SOME RESULTS WERE WRONG: their cells are marked WRONG and were not timed !!!!!"
  exit 1
fi
exit 0
