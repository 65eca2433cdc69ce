#!/bin/sh
# One fit run as MPI jobs of several sizes, each in a folder of its own
# (p1, p2, ...), every job bounded in time: each must end with status 0, the
# one-process job's console must show the start-up path the test is about,
# and every job of more processes must write the same result files bit for
# bit as the job of one (the engine log but for its process count and run
# times), with the same figures on the first process's console (the -LL of
# each start-up step and of the end).
#
# Usage: sh same_results.sh "<console text>" "<process counts>" seconds command [arguments ...]
# MPI_JOB names the job runner (tests/mpi_job.sh with its launcher).
set -u
expect=$1 counts=$2 limit=$3
shift 3
# The figures of the first process's console; the counts of work after a
# pass's -LL ("evals = ... ITRMCDsum=") are those of its own subjects.
figures() {
  grep -a -e '-LL' -e 'passes end' -e 'Pass [0-9]' -e 'MAP-NP' "$1/console.0.out" |
    grep -v -e 'runtime' -e 'secs' | sed 's/ *evals =.*//'
}
rm -rf p*
for np in $counts; do
  mkdir "p$np"
  (cd "p$np" && eval "$MPI_JOB $np console $limit \"\$@\"") || {
    echo "the job of $np processes ended with status $? (124: out of time)"
    cat "p$np/console.0.err"
    exit 1
  }
  grep -v -e NUMPROCS -e 'runtime (secs)' "p$np/tarvex7engine.log" > "p$np/log.cmp"
  figures "p$np" > "p$np/figures.cmp"
done
first=$(echo $counts | cut -d' ' -f1)
grep -a -q -F -e "$expect" "p$first/console.0.out" ||
  { echo "the console does not say: $expect"; exit 1; }
for np in $counts; do
  [ "$np" = "$first" ] && continue
  for f in $(cd "p$first" && ls | grep -v -e '^console\.' -e '^tarvex7engine\.log$'); do
    cmp "p$first/$f" "p$np/$f" || { echo "$f differs at $np processes"; exit 1; }
  done
done
echo "same results at $counts processes"
