#!/bin/sh
# A stop request in the check of a converged end, and in what follows the
# iterations, in jobs of two processes with stop.txt in the second's folder
# alone (r1), or in a job of one, made at a point fixed by what the first
# process wrote (StopTouchPreload, as in stop_phases.sh). The fit ends at the
# end it had reached before the stop, whose -LL the first process wrote
# before it (an objective that the stop cut short is never taken for a
# complete one), with ReturnCode 6 and one notice naming the phase:
#   6     method 6, once its second iteration, which converges, is in
#         progress.txt: the check of its end evaluates the pooled objective,
#         which every process computes in full (the stop used to cut the
#         second process's sum short unseen, and the fit ended ReturnCode 1);
#   6w    method 6 once its standard-error step has said it computes none:
#         the variance-inflation factors after the iterations (a request
#         there used to go unseen);
#   1     method 1 once its last iteration (/n 3) is in progress.txt: its
#         check of the active thetas integrates every subject again (a
#         request there used to go unseen); the fit ends at its last complete
#         E step, whose -LL is that iteration's in progress.txt;
#   4     method 4 once it said its iterations converged;
#   3     method 3 once the search of every subject's random effects afresh
#         found its end no lower (the slope test follows);
#   5     method 5 (FOCE-ELS) once its first major iteration ended (it
#         converges there; the probes beyond its best point follow);
#   2     method 2 once six rejected iterations ended it ("Best -LL
#         value ="): the fresh search of every subject's random effects, the
#         single moves and the slope tests follow (its notice named the
#         iteration);
#   7     method 7 (SAEM, /n 50, /xnp 1) once its final pass has printed "em
#         omega": its estimates passed their checks, and the single moves and
#         the slope test by the Laplacian objective follow, with the watcher
#         on (it was off there, and a request went unseen: ReturnCode 1, no
#         notice); the fit keeps the averages with the final pass's -LL
#         ("hires ll="), and runs no nonparametric step;
#   7p1   the same in a job of one process, stop.txt in its own folder.
# Each case also fails when the first process did not write the text (the
# fit took another way to its end: aim the stop anew).
# Usage: sh stop_end_check.sh executable data-folder mpi_job.sh preload work cases...
set -u
exe=$1 data=$2 job=$3 preload=$4 work=$5
shift 5
mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The last number after a text in a file.
last_after() {  # file text
  awk -v t="$2" 'index($0, t) { s = substr($0, index($0, t) + length(t)); sub(/^[ (=]*/, "", s)
                   split(s, w, /[ )]/); v = w[1] } END { print v }' "$1"
}

run() {
  name=$1
  rm -rf "$name" && mkdir "$name" || exit 1
  for r in r0 r1; do
    mkdir "$name/$r" && cp "$data/cols.txt" "$data/data.csv" "$name/$r/" || exit 1
  done
  notice="in the check of its end" procs=2 folder=r1
  case $name in
    6) words="/m 6 /n 50" watch=progress.txt text="(Iteration = 2" ;;
    6w) words="/m 6 /n 50" watch=/proc/self/fd/1 text="Std error computation not requested"
        notice="after the iterations" ;;
    1) words="/m 1 /n 3" watch=progress.txt text="(Iteration = 3" ;;
    4) words="/m 4 /n 50" watch=/proc/self/fd/1 text="convergence achieved" ;;
    3) words="/m 3 /n 50" watch=/proc/self/fd/1 text="searched afresh:" ;;
    5) words="/m 5 /n 50" watch=/proc/self/fd/1 text="delta obj value from previous major iteration=" ;;
    2) words="/m 2 /n 50" watch=/proc/self/fd/1 text="Best -LL value =" ;;
    7) words="/m 7 /n 50 /xnp 1" watch=/proc/self/fd/1 text=" em omega" ;;
    7p1) words="/m 7 /n 50" watch=/proc/self/fd/1 text=" em omega" procs=1 folder=r0 ;;
  esac
  (cd "$name" && PRELOAD=$preload WATCH=$watch TEXT=$text FOLDER=$folder \
    sh "$job" $procs job 60 sh -c '
      rank=${OMPI_COMM_WORLD_RANK:-${PMIX_RANK:-0}}
      cd "r$rank" || exit 1
      export LD_PRELOAD=$PRELOAD
      if [ "$rank" = 0 ]; then
        export STOP_TOUCH_WATCH=$WATCH STOP_TOUCH_TEXT=$TEXT STOP_TOUCH_FILE=../$FOLDER/stop.txt
        export STOP_TOUCH_AWAIT=../seen
      fi
      [ "r$rank" = "$FOLDER" ] && export STOP_SEEN_MARK=../seen
      exec "$@"' rank "$exe" $words cols.txt data.csv out.txt)
  status=$?
  out="$name/job.0.out" report="$name/r0/out.txt"
  [ $status -eq 0 ] || { fail "$name: the job ended with status $status"; return; }
  case $watch in
    progress.txt) grep -qF "$text" "$name/r0/progress.txt" || { fail "$name: no '$text'"; return; } ;;
    *) grep -qF "$text" "$out" || { fail "$name: no '$text'"; return; } ;;
  esac
  # The -LL the fit had reached before the stop, as the first process wrote it.
  case $name in
    6|6w|1) reached=$(last_after "$name/r0/progress.txt" "(LL =") reached=${reached#-} ;;
    4) reached=$(last_after "$name/r0/tarvex7engine.log" "Optimal obj -LL value =") ;;
    3) reached=$(last_after "$out" "(best") ;;
    5) reached=$(last_after "$out" " MajorLL =") ;;
    2) reached=$(last_after "$out" "Best -LL value =") ;;
    7*) reached=$(last_after "$out" "hires ll=" | awk '{ printf "%.10g", -$1 }') ;;
  esac
  notices=$(cat "$name"/job.*.out | grep -c '^Requested early stop')
  [ "$notices" -eq 1 ] || fail "$name: $notices notices"
  grep -q "^Stop request seen $notice" "$out" ||
    fail "$name: no notice of a stop $notice: $(grep '^Stop request seen' "$out")"
  grep -q '^ReturnCode = 6$' "$report" || fail "$name: $(grep '^ReturnCode' "$report")"
  [ -f "$name/r1/out.txt" ] && fail "$name: a second result set"
  [ -f "$name/r0/VIFParm.csv" ] && fail "$name: variance-inflation factors after a stop"
  [ -f "$name/r0/nparsupport.asc" ] && fail "$name: a nonparametric step after a stop"
  case $words in
    */xnp*) grep -q '^Stop request seen .*the nonparametric step (/xnp) is not run' "$out" ||
              fail "$name: the notice does not say that the nonparametric step is not run" ;;
  esac
  ll=$(awk -F'=' '/^LogLikelihood/ { printf "%.10g", -$2 }' "$report")
  awk -v a="$ll" -v b="$reached" 'BEGIN { exit !(b != "" && a - b < 1e-5 && b - a < 1e-5) }' ||
    fail "$name: -LL $ll reported, $reached reached before the stop"
  echo "$name: one notice ($notice), ReturnCode 6, -LL $ll, the end reached ($reached)"
}

for c in "$@"; do run "$c"; done
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "every stopped end check kept the end it had reached"
