#!/bin/bash
# Stops of an MPI job at random moments: method 1 (`/m 1 /n 50`) on the
# bundled example under two processes, each in a folder of its own (Open
# MPI's MPMD form, -wdir r0 and -wdir r1), stop.txt created in one folder
# alone at a moment drawn uniformly over the length of an unstopped job (so
# in the start-up, the iterations or the wrap-up). Each stopped job must end
# on every process: a job still running LIMIT seconds after the touch
# (default 300) has hung, is killed and counted as such. For every stop the
# table gives the folder, the moment, where the first process's notice says
# the stop was seen, the return code of the report and the wall seconds from
# the touch to the end of each process; the summary gives the count of jobs
# that ended and the longest of those times. A job that ended before its
# moment came is drawn again (it is no stop).
# Usage: bash bench/stop_mpi_random.sh [build_dir] [stops] [folder]
# (defaults: build, 20, r1: the second process's folder; r0 the first's,
# "either" each at random). SEED seeds the draws (default 95); EXE, DATA
# (a folder with cols.txt and data.csv) and N (the iteration limit) change
# the job.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
stops=${2:-20}
folder=${3:-r1}
exe=${EXE:-"$build/TARVEX7"}
data=${DATA:-"$root/examples"}
iterations=${N:-50}
limit=${LIMIT:-300}
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7 first" >&2; exit 1; }
case $folder in r0|r1|either) ;; *) echo "folder: r0, r1 or either" >&2; exit 1 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/helpers.sh"
RANDOM=${SEED:-95}

# Starts a job in folder $1 in the background (its launcher's pid in
# $jobpid); each process writes its wall clock at its end to end.<rank>.
start_job() {
  local dir=$1
  rm -rf "$dir" && mkdir -p "$dir/r0" "$dir/r1" "$dir/tmp"
  for r in r0 r1; do cp "$data/cols.txt" "$data/data.csv" "$dir/$r/"; done
  local wrap='R=${OMPI_COMM_WORLD_RANK:-0}
    "$@" > ../job.$R.out 2> ../job.$R.err; s=$?; date +%s.%N > ../end.$R; exit $s'
  mpirun --allow-run-as-root --oversubscribe --mca orte_tmpdir_base "$dir/tmp" \
    -np 1 -wdir "$dir/r0" sh -c "$wrap" job "$exe" /m 1 /n "$iterations" cols.txt data.csv out.txt : \
    -np 1 -wdir "$dir/r1" sh -c "$wrap" job "$exe" /m 1 /n "$iterations" cols.txt data.csv out.txt \
    > "$dir/mpirun.log" 2>&1 &
  jobpid=$!
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# The length of an unstopped job, over which the moments are drawn.
start_job "$work/whole"
t0=$(now)
wait "$jobpid"
whole=$(echo "$(now) - $t0" | bc -l)
printf 'unstopped job: %.1f s, %s\n\n' "$whole" "$(grep '^ReturnCode' "$work/whole/r0/out.txt")"

row() { printf '%-4s %-6s %8s  %-32s %-6s %9s %9s  %s\n' "$@"; }
row stop folder "moment" "seen" code "r0 end,s" "r1 end,s" ""
done_count=0 hung=0 longest=0 k=0
while [ "$k" -lt "$stops" ]; do
  f=$folder
  [ "$f" = either ] && f=r$((RANDOM % 2))
  moment=$(awk -v r="$RANDOM" -v w="$whole" 'BEGIN { printf "%.2f", r / 32768 * w }')
  dir="$work/s$k"
  start_job "$dir"
  t0=$(now)
  sleep "$moment"
  if ended "$jobpid"; then
    wait "$jobpid" || true
    continue  # the job ended first: no stop, draw again
  fi
  touch "$dir/$f/stop.txt"
  touched=$(now)
  k=$((k + 1))
  waited=0
  while ! ended "$jobpid" && [ "$waited" -lt $((limit * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if ! ended "$jobpid"; then
    hung=$((hung + 1))
    pkill -KILL -P "$jobpid" 2>/dev/null || true
    kill -KILL "$jobpid" 2>/dev/null || true
    wait "$jobpid" 2>/dev/null || true
    row "$k" "$f" "$moment" "-" "-" "-" "-" "HUNG: still running ${limit} s after the stop"
    continue
  fi
  wait "$jobpid" || true
  seen=$(sed -n 's/^Stop request seen \([^:]*\):.*/\1/p' "$dir/job.0.out" | head -1)
  code=$(awk -F' = ' '/^ReturnCode/ { print $2 }' "$dir/r0/out.txt" 2>/dev/null)
  e0=$(echo "$(cat "$dir/end.0") - $touched" | bc -l)
  e1=$(echo "$(cat "$dir/end.1") - $touched" | bc -l)
  for e in $e0 $e1; do
    longest=$(awk -v a="$longest" -v b="$e" 'BEGIN { print (b > a) ? b : a }')
  done
  done_count=$((done_count + 1))
  row "$k" "$f" "$moment" "${seen:-(no notice)}" "${code:--}" \
    "$(printf %.2f "$e0")" "$(printf %.2f "$e1")" ""
  rm -rf "$dir"
done
echo
printf '%d of %d stopped jobs ended on every process (%d hung); longest time from the stop to the end of a process: %.2f s\n' \
  "$done_count" "$stops" "$hung" "$longest"
[ "$hung" -eq 0 ]
