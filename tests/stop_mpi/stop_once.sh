#!/bin/sh
# Jobs of three processes of the bundled model, each process in a folder of
# its own (r0, r1, r2) with stop.txt in every folder, or in r2's alone, or
# with r1 and r2 one folder (r2 a link to r1) that holds stop.txt: the
# job ends with status 0, every process ends in the start-up, the first
# process's report has return code 6 and its likelihood not computed, and
# "Requested early stop" is printed once in the job, by the first process.
# The stop.txt left in a folder is warned of once for that folder, on the
# standard error stream of the first process in it: the first process's at
# its start, another's (naming the folder) as the engine starts.
# Usage: sh stop_once.sh executable example-folder mpi_job.sh work-folder
set -u
exe=$1 example=$2 job=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAILED: $*"; exit 1; }

run() {  # name method folders-with-stop.txt...
  name=$1 method=$2
  shift 2
  rm -rf "$name" && mkdir "$name" || exit 1
  for r in 0 1 2; do
    mkdir "$name/r$r" && cp "$example/cols.txt" "$example/data.csv" "$name/r$r/" || exit 1
  done
  case $name in
    shared*) rm -r "$name/r2" && ln -s r1 "$name/r2" || exit 1 ;;
  esac
  for r in "$@"; do touch "$name/r$r/stop.txt"; done
  (cd "$name" && sh "$job" 3 job 120 sh -c 'cd "r${OMPI_COMM_WORLD_RANK:-${PMIX_RANK:-0}}" && exec "$@"' \
    rank "$exe" /m "$method" /n 50 cols.txt data.csv out.txt)
  status=$?
  test $status -eq 0 || fail "$name: the job ended with $status: $(cat "$name"/job.*.err)"
  notices=$(cat "$name"/job.*.out | grep -c '^Requested early stop')
  test "$notices" -eq 1 || fail "$name: $notices notices"
  grep -q '^Requested early stop' "$name/job.0.out" || fail "$name: not the first process's notice"
  grep -q 'Stop request seen during the start-up' "$name/job.0.out" || fail "$name: no start-up stop"
  grep -q '^ReturnCode = 6$' "$name/r0/out.txt" || fail "$name: no return code 6"
  grep -q '^LogLikelihood = (not computed: the fit was stopped on request)' "$name/r0/out.txt" ||
    fail "$name: the likelihood is reported"
  # The warnings: one for each folder that holds stop.txt, by the first
  # process in it (r2 shares r1's folder in the shared jobs).
  for r in 0 1 2; do
    if [ "$r" = 0 ]; then
      warning="Warning: stop.txt exists in the working directory: it asks an estimation to stop early"
    else
      warning="Warning: stop.txt exists in the working directory of process $r of this MPI job ('$(cd "$name/r$r" && pwd -P)'): it asks the estimation to stop early, so the job will stop as its engine starts"
    fi
    expected=0
    [ -f "$name/r$r/stop.txt" ] && expected=1
    case $name in shared*) [ "$r" = 2 ] && expected=0 ;; esac
    found=$(grep -c -F "$warning" "$name/job.$r.err")
    [ "$found" -eq "$expected" ] || fail "$name: process $r warns $found times: $(cat "$name/job.$r.err")"
    others=$(grep -c 'stop.txt exists' "$name/job.$r.err")
    [ "$others" -eq "$expected" ] || fail "$name: process $r: $(grep 'stop.txt exists' "$name/job.$r.err")"
  done
  echo "$name: one notice, every process ended in the start-up"
}

for m in 1 2 3 4 5 6 7 8; do run "all$m" "$m" 0 1 2; done
# The request seen by the last process alone reaches the others at the
# start-up's collective check.
for m in 1 3 5 7; do run "last$m" "$m" 2; done
# The processes of one folder: the first of them warns.
for m in 3 7; do run "shared$m" "$m" 1; done
echo "every job stopped with one notice"
