#!/bin/sh
# MPI efficiency of one estimation: method 3 on a generated data set of
# 1,200 subjects of theoph's one-compartment oral model, run as an MPI job of
# 1, 2, 4 and 8 processes; each wall time (the whole job: start, fit,
# report) is the median of five runs, and the efficiency at p processes is
# T(1) / (p T(p)). The fits must agree: every job's "best FOCELogLike" line
# is compared with the one-process job's.
#
# Beside each efficiency the same run measures what the machine itself allows:
# the one-process job started as p independent copies at once (no MPI
# between them, each launcher free to place its process: bound, every copy
# would sit on the same first core), each in a folder of its own; the median
# wall time until the last copy ends is T_copies(p), and the ceiling
# T(1) / T_copies(p) is the share of one process's speed that each of p busy
# processes keeps (shared caches, memory bandwidth, cores that are not all
# free). An efficiency near
# its ceiling leaves nothing to the MPI job itself.
#
# Besides the readable table, each figure is printed once as a line
#   row|figure, unit|TARVEX7|peer|peer's figure|ratio|goal
# (the peer here is the efficiency the issue asks for), which
# bench/readme_table.sh gathers into the README's table.
#
# Usage: sh bench/mpi_efficiency.sh [build_dir]     (default: build; the
# target TARVEX7-theoph). RUNS=n changes the number of runs per figure,
# PROCS="1 2 4" the process counts (1 must come first).
# The figures mean something only on a quiet machine with at least as many
# free cores as processes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
exe="$build/TARVEX7-theoph"
model="$root/tests/models/theoph"
runs=${RUNS:-5}
procs=${PROCS:-"1 2 4 8"}
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7-theoph first" >&2; exit 1; }
command -v mpirun > /dev/null 2>&1 || { echo "mpirun is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/bench/helpers.sh"

# 1,200 subjects at theoph's estimates (log-normal Ka and Cl, additive error
# of theoph's size), eleven samples each at Theoph's nominal times, doses of 3
# to 6 mg/kg. The draws come from a Park-Miller generator computed exactly in
# doubles, so every awk writes the same file.
cp "$model/cols.txt" "$work/"
awk "$park_miller_awk"'
  BEGIN {
    s = 20261214; split("0 0.25 0.5 1 2 3.5 5 7 9 12 24", t, " ")
    lKe = -2.4547; lKa = 0.4657; lCl = -3.2272; sigma = 0.7093
    sdKa = sqrt(0.4142); sdCl = sqrt(0.02786)
    print "## ID, TIME, DOSE, CONC, MDV"
    for (id = 1; id <= 1200; ++id) {
      dose = sprintf("%.2f", 3 + 3 * u())
      ka = exp(lKa + sdKa * z()); cl = exp(lCl + sdCl * z()); ke = exp(lKe)
      for (k = 1; k <= 11; ++k) {
        c = dose * ke * ka / (cl * (ka - ke)) * (exp(-ke * t[k]) - exp(-ka * t[k]))
        printf "%d, %s, %s, %.3f, 0\n", id, t[k], k == 1 ? dose : ".", c + sigma * z()
      }
    }
  }' > "$work/data.csv"

# Median wall time of `runs` starts of np independent one-process jobs at
# once, each until the last of them ends.
copies_time() {  # np
  times=""
  i=0
  while [ $i -lt "$runs" ]; do
    c=1
    while [ $c -le "$1" ]; do
      rm -rf "$work/copy$c" && mkdir "$work/copy$c"
      c=$((c + 1))
    done
    t0=$(now)
    c=1
    while [ $c -le "$1" ]; do
      (cd "$work/copy$c" && mpirun --allow-run-as-root --oversubscribe --bind-to none -np 1 "$exe" /m 3 \
        "$work/cols.txt" "$work/data.csv" out.txt > log.txt 2>&1) &
      c=$((c + 1))
    done
    wait
    t1=$(now)
    times="$times $(echo "$t1 - $t0" | bc -l)"
    i=$((i + 1))
  done
  c=1
  while [ $c -le "$1" ]; do
    grep -A6 '^ best FOCELogLike' "$work/copy$c/log.txt" | cmp -s "$work/fit.1" - ||
      { echo "a copy of the one-process fit ($1 at once) differs from it:" >&2; tail -20 "$work/copy$c/log.txt" >&2; exit 1; }
    c=$((c + 1))
  done
  echo $times | tr ' ' '\n' | median
}

# Median wall time of `runs` jobs of np processes; prints the seconds and
# leaves the last job's fit lines in $work/fit.np, read from the first
# process's own output (Open MPI's launcher also writes each process's
# output to a file of its own: the lines of several processes printed at
# once into one stream can cut each other).
job_time() {  # np
  dir="$work/np$1"
  rm -rf "$dir" && mkdir "$dir"
  times=""
  i=0
  while [ $i -lt "$runs" ]; do
    rm -rf "$dir/each"
    t0=$(now)
    (cd "$dir" && mpirun --allow-run-as-root --oversubscribe --output-filename "$dir/each" -np "$1" \
      "$exe" /m 3 "$work/cols.txt" "$work/data.csv" out.txt > log.txt 2>&1) || true
    t1=$(now)
    times="$times $(echo "$t1 - $t0" | bc -l)"
    i=$((i + 1))
  done
  cat "$dir"/each/*/rank.0/stdout 2> /dev/null | grep -A6 '^ best FOCELogLike' > "$work/fit.$1" || true
  [ -s "$work/fit.$1" ] || { echo "the fit at $1 processes did not finish:" >&2; tail -20 "$dir/log.txt" >&2; exit 1; }
  echo $times | tr ' ' '\n' | median
}


echo "medians of $runs runs; method 3, 1,200 subjects of theoph's model; whole MPI job"
t1=""
for np in $procs; do
  t=$(job_time "$np")
  if [ -z "$t1" ]; then
    t1=$t
    printf '%2d process:   %8.3f s\n' "$np" "$t"
    continue
  fi
  cmp -s "$work/fit.1" "$work/fit.$np" || { echo "the fit at $np processes differs from the one at 1:" >&2; diff "$work/fit.1" "$work/fit.$np" >&2; exit 1; }
  e=$(awk -v a="$t1" -v b="$t" -v p="$np" 'BEGIN { printf "%.2f", a / (p * b) }')
  tc=$(copies_time "$np")
  c=$(awk -v a="$t1" -v b="$tc" 'BEGIN { printf "%.2f", a / b }')
  printf '%2d processes: %8.3f s   efficiency %s\n' "$np" "$t" "$e"
  printf '%2d copies:    %8.3f s   ceiling    %s   (T(1) / T_copies(%d): %d one-process jobs at once)\n' \
    "$np" "$tc" "$c" "$np" "$np"
  case $np in
    4) goal=0.85 ;;
    8) goal=0.7 ;;
    *) goal="" ;;
  esac
  if [ -n "$goal" ]; then
    add_row "MPI efficiency, $np processes, 1,200 subjects" "$e" "efficiency asked" "$goal" "ratio >= 1"
  else
    add_row "MPI efficiency, $np processes, 1,200 subjects" "$e" "ideal" "1" "-"
  fi
  add_row "machine's ceiling, $np one-process fits at once" "$c" "ideal" "1" "-"
  add_row "MPI efficiency over the ceiling, $np processes" "$e" "ceiling" "$c" "-"
done
echo "$rows" | sed '/^$/d'
