#!/bin/bash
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
# Usage: STARTUP_BEFORE=/path/to/earlier/build bash bench/startup_time.sh [build_dir]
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

. "$root/bench/helpers.sh"

# The executables timed: this build's, then the earlier one's.
exes=("$exe")
[ -z "$peer" ] || exes+=("$peer")

# Median wall times of `runs` runs of each executable with the arguments, one
# median per executable in order. The executables take turns run by run, so
# that a change of the machine's load touches them alike; each runs in a
# folder of its own (its output kept there), and a failed run fails.
run_times() {  # arguments...
  local k i t
  local -a times=()
  for k in "${!exes[@]}"; do rm -rf "$work/run$k" && mkdir "$work/run$k"; done
  for ((i = 0; i < runs; ++i)); do
    for k in "${!exes[@]}"; do
      t=$(cd "$work/run$k" && run_seconds log.txt "${exes[$k]}" "$@") ||
        { echo "failed: ${exes[$k]} $*" >&2; tail -5 "$work/run$k/log.txt" >&2; exit 1; }
      times[$k]="${times[$k]:-} $t"
    done
  done
  for k in "${!exes[@]}"; do echo "${times[$k]}" | tr ' ' '\n' | grep . | median; done
}

# The shared libraries the dynamic loader maps for an executable (the
# virtual one of the kernel left out).
libraries() { LD_TRACE_LOADED_OBJECTS=1 "$1" | grep -vc 'linux-vdso'; }

usage=($(run_times))
n0=($(run_times /n 0 "$model/cols.txt" "$model/data.csv" out.txt))
fit=($(run_times /m 3 "$model/cols.txt" "$model/data.csv" out.txt))
for k in "${!exes[@]}"; do
  grep -q '^ReturnCode = [123]$' "$work/run$k/out.txt" ||
    { echo "the fit of ${exes[$k]} did not converge" >&2; exit 1; }
  libs[$k]=$(libraries "${exes[$k]}")
done


name="no earlier build given"
[ -z "$peer" ] || name="earlier build"
theirs() { [ -n "$peer" ] && echo "$1" || echo "-"; }
echo "medians of $runs runs, wall time of the whole process (theoph, one process)"
add_row "process start (usage text only), s" "${usage[0]}" "$name" "$(theirs "${usage[1]:-}")" "-"
add_row "theoph, /n 0 (start, input, one evaluation, report), s" "${n0[0]}" "$name" \
  "$(theirs "${n0[1]:-}")" "-"
add_row "theoph, method 3, whole fit, s" "${fit[0]}" "$name" "$(theirs "${fit[1]:-}")" "-"
add_row "theoph, /n 0 as a share of the whole fit" "$(ratio "${n0[0]}" "${fit[0]}")" "$name" \
  "$(theirs "$(ratio "${n0[1]:-}" "${fit[1]:-}")")" "-"
add_row "shared libraries mapped at start" "${libs[0]}" "$name" "$(theirs "${libs[1]:-}")" "-"

echo "$rows" | grep '^row|'
