#!/bin/sh
# What a one-process run of TARVEX7 pays before and around its fit: the
# wall time of a bare process start (no arguments: the usage text), of the
# evaluation-only run "/n 0" on theoph (start, input, one evaluation, the
# report and result files) and of the whole fit by method 3, the share of
# the "/n 0" run in the whole fit, and the number of shared libraries the
# dynamic loader maps at start. Each beside the same figure of an earlier
# build (STARTUP_BEFORE=dir with its TARVEX7-theoph, else BEFORE=dir;
# without one the rows have no peer). Every time is the median of RUNS runs
# (default 21).
#
# Besides the readable table, each figure is printed once as a line
#   row|figure, unit|TARVEX7|peer|peer's figure|ratio|goal
# which bench/readme_table.sh gathers into the README's table.
#
# Usage: STARTUP_BEFORE=/path/to/earlier/build sh bench/startup_time.sh [build_dir]
# (default: build; the target TARVEX7-theoph)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
exe="$build/TARVEX7-theoph"
model="$root/tests/models/theoph"
runs=${RUNS:-21}
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7-theoph first" >&2; exit 1; }
earlier=${STARTUP_BEFORE:-${BEFORE:-}}
before=${earlier:+$(cd "$earlier" && pwd)}
peer=""
if [ -n "$before" ] && [ -x "$before/TARVEX7-theoph" ]; then peer="$before/TARVEX7-theoph"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/bench/timing.sh"

# Median wall time of `runs` runs of one executable with the arguments, in a
# folder of its own (its output kept there); fails when a run fails.
run_time() {  # exe arguments...
  rexe=$1
  shift
  dir="$work/run"
  rm -rf "$dir" && mkdir "$dir"
  times=""
  i=0
  while [ $i -lt "$runs" ]; do
    t0=$(now)
    (cd "$dir" && "$rexe" "$@" > log.txt 2>&1) ||
      { echo "failed: $rexe $*" >&2; tail -5 "$dir/log.txt" >&2; exit 1; }
    t1=$(now)
    times="$times $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')"
    i=$((i + 1))
  done
  echo "$times" | tr ' ' '\n' | grep . | median
}

# The shared libraries the dynamic loader maps for an executable (the
# virtual one of the kernel left out).
libraries() { LD_TRACE_LOADED_OBJECTS=1 "$1" | grep -vc 'linux-vdso'; }

# "usage evaluation fit libraries" of one executable.
figures() {  # exe
  usage=$(run_time "$1")
  n0=$(run_time "$1" /n 0 "$model/cols.txt" "$model/data.csv" out.txt)
  fit=$(run_time "$1" /m 3 "$model/cols.txt" "$model/data.csv" out.txt)
  grep -q '^ReturnCode = [123]$' "$work/run/out.txt" ||
    { echo "the fit of $1 did not converge" >&2; exit 1; }
  echo "$usage $n0 $fit $(libraries "$1")"
}

rows=""
add_row() {  # figure ours peer peer_figure goal
  r=$(ratio "$2" "$4")
  rows="$rows
row|$1|$2|$3|$4|$r|$5"
  printf '%-48s %9s   %-22s %9s   ratio %6s\n' "$1" "$2" "$3" "$4" "$r"
}

set -- $(figures "$exe")
[ $# -eq 4 ] || exit 1
ours="$*"
theirs="- - - -"
name="no earlier build given"
if [ -n "$peer" ]; then
  set -- $(figures "$peer")
  [ $# -eq 4 ] || exit 1
  theirs="$*"
  name="earlier build"
fi

echo "medians of $runs runs, wall time of the whole process (theoph, one process)"
set -- $ours $theirs
add_row "process start (usage text only), s" "$1" "$name" "$5" "-"
add_row "theoph, /n 0 (start, input, one evaluation, report), s" "$2" "$name" "$6" "-"
add_row "theoph, method 3, whole fit, s" "$3" "$name" "$7" "-"
add_row "theoph, /n 0 as a share of the whole fit" "$(ratio "$2" "$3")" "$name" "$(ratio "$6" "$7")" "-"
add_row "shared libraries mapped at start" "$4" "$name" "$8" "-"

echo "$rows" | grep '^row|'
