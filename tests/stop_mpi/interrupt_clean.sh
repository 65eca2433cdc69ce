#!/bin/sh
# Jobs of three processes, each in a folder of its own (r0, r1, r2) that
# holds the results of a run before (IniCovr.txt, out.txt) and its solver
# files (fort.27, integration_errors.txt), interrupted through mpirun as a
# user's Ctrl-C does: SIGINT to mpirun, which sends every process SIGTERM
# and, as soon as one has ended, SIGKILL to the others. The job is held at a
# point fixed by what the first process has written, not by timing
# (StopTouchPreload, loaded into the first process, holds it at the next
# collective call, where the others wait), and interrupted there, for
# methods 3 and 1:
#   start  in the engine's start-up, before the run is accepted: the solver
#          files of the run before are set aside (a hidden .old file) in
#          every folder, and the first process also holds its start-up
#          records (hidden .tmp files);
#   iter   in an iteration: the first process holds its start-up records
#          as hidden .tmp files, the others nothing: they write none of the
#          fit's results, and keep no journal.
# The hidden files are looked at while the job is held; after the job no
# process's folder holds a hidden file (a temporary file, a file set aside,
# a lock or a journal), and the results of the run before are as they were;
# so are its solver files when the job was interrupted before the run got
# past its start, which removes them.
# Usage: sh interrupt_clean.sh executable example-folder mpi_job.sh preload work
set -u
export LC_ALL=C
exe=$1 example=$2 job=$3 preload=$4 work=$5
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
results="IniCovr.txt out.txt" solver="fort.27 integration_errors.txt"

hidden() {  # folder: its hidden files' kinds, sorted (".tmp", ".old", "journal")
  (cd "$1" && ls -A | grep '^\.' | sed 's/.*\.tarvex7-run\..*\.journal$/journal/; s/^\..*\(\.[a-z]*\)$/\1/' |
    sort -u | tr '\n' ' ')
}

run() {  # name method watched-file text
  name=$1 method=$2 watch=$3 text=$4
  case $name in
    start*) stay="$results $solver" gone="" held0=".old .tmp journal " held=".old journal " ;;
    *) stay=$results gone=$solver held0=".tmp journal " held="" ;;
  esac
  rm -rf "$name" && mkdir "$name" || exit 1
  for r in 0 1 2; do
    mkdir "$name/r$r" && cp "$example/cols.txt" "$example/data.csv" "$name/r$r/" || exit 1
    for f in $results $solver; do echo "$f of the run before" > "$name/r$r/$f"; done
  done
  (cd "$name" && PRELOAD=$preload WATCH=$watch TEXT=$text sh "$job" 3 job 120 sh -c '
      rank=${OMPI_COMM_WORLD_RANK:-${PMIX_RANK:-0}}
      cd "r$rank" || exit 1
      if [ "$rank" = 0 ]; then
        export LD_PRELOAD=$PRELOAD STOP_TOUCH_WATCH=$WATCH STOP_TOUCH_TEXT=$TEXT
        export STOP_TOUCH_FROZEN=../frozen
      fi
      exec "$@"' rank "$exe" /m "$method" /n 50 cols.txt data.csv out.txt) &
  jobpid=$!
  # Until the first process holds the job (or the job has ended).
  while [ ! -f "$name/frozen" ] && kill -0 $jobpid 2>/dev/null; do sleep 0.1; done
  if [ ! -f "$name/frozen" ]; then
    wait $jobpid
    fail "$name: the job ended (status $?) before the point of its interrupt"
    return
  fi
  for r in 0 1 2; do
    expected=$held
    [ $r = 0 ] && expected=$held0
    [ "$(hidden "$name/r$r")" = "$expected" ] ||
      fail "$name: r$r holds '$(hidden "$name/r$r")' at the interrupt, not '$expected'"
  done
  kill -INT "$(cat "$name/frozen")"
  wait $jobpid
  status=$?
  [ $status -eq 124 ] && fail "$name: the job did not end"
  for r in 0 1 2; do
    left=$(cd "$name/r$r" && ls -A | grep '^\.' | tr '\n' ' ')
    [ -z "$left" ] || fail "$name: r$r keeps $left"
    for f in $stay; do
      [ "$(cat "$name/r$r/$f" 2>/dev/null)" = "$f of the run before" ] ||
        fail "$name: r$r/$f is not the run before's"
    done
    for f in $gone; do  # removed, or replaced by one this run wrote
      [ "$(cat "$name/r$r/$f" 2>/dev/null)" = "$f of the run before" ] &&
        fail "$name: r$r/$f of the run before is still there"
    done
  done
  echo "$name: interrupted (status $status), no hidden file left"
}

run start3 3 /proc/self/fd/1 READFLAGS
run iter3 3 progress.txt "(Iteration = 1"
run start1 1 /proc/self/fd/1 READFLAGS
run iter1 1 /proc/self/fd/1 "NPsir start obj.value="
[ $failures -eq 0 ] || exit 1
echo "every interrupted job left no hidden file"
