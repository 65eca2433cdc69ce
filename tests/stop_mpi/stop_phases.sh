#!/bin/sh
# Jobs of two processes, each in a folder of its own (r0, r1), in which
# stop.txt appears in one folder alone, for every method (5 as FOCE-ELS,
# Laplace and adaptive quadrature) and in these phases:
#   start  stop.txt in the folder before the job starts (the start-up);
#   iter   once the first process has written an iteration's end to
#          progress.txt (method 1: once it has begun the update of the thetas
#          that no random effect carries, a minimisation over an objective
#          that both processes evaluate together);
#   se     once the first process has begun the standard errors (/xstderr 1;
#          not methods 2 and 7 to 9, which compute none);
#   final  (methods 7 to 9) once SAEM's final likelihood pass has begun;
#   again  (methods 7 to 9) in SAEM's second iteration and again, the file
#          touched anew, in its final pass: two notices, and the report, the
#          log and the console say one thing about the likelihood, that it is
#          not computed.
# Outside the start-up the file is created by StopTouchPreload, loaded into
# both processes: at the first collective call after the first process wrote
# the text, and that process waits there until the process whose folder
# holds the file has seen it (SAEM's iterations and final pass look for the
# file themselves, every process at the same point, and nothing is waited
# for), so the request lands in the same phase of every run. Each job must
# end (status 0) with one notice, "Requested early stop", printed by the
# first process and naming the phase, and one result set, the first
# process's, with the phase's return code: 6 for a stop in the start-up, an
# iteration or SAEM's final pass (the likelihood not computed after the
# start-up or in the final pass, computed after an iteration), the fit's own
# after a stop in the standard errors, which are not computed.
# Usage: sh stop_phases.sh executable data-folder mpi_job.sh preload work
#        folder methods...   (folder: r0 or r1, the folder that gets
#        stop.txt; methods: 1 2 3 4 5 5L 5Q 6 7 8 9)
set -u
exe=$1 data=$2 job=$3 preload=$4 work=$5 folder=$6
shift 6
mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

words() {  # method code: the options of the method
  case $1 in
    5L) echo "/m 5 /xfocehess 0" ;;
    5Q) echo "/m 5 /xnorderagq 2" ;;
    *) echo "/m $1" ;;
  esac
}

# One job: name, method, phase.
run() {
  name=$1 method=$2 phase=$3
  rm -rf "$name" && mkdir "$name" || exit 1
  for r in r0 r1; do
    mkdir "$name/$r" && cp "$data/cols.txt" "$data/data.csv" "$name/$r/" || exit 1
  done
  iterations=3 extra="" watch="" text="" notice="" code=6 ll=computed
  case $phase in
    start)
      touch "$name/$folder/stop.txt"
      notice="during the start-up" ll="not computed" ;;
    iter)
      watch=progress.txt text="(Iteration = 1" notice="in iteration 2"
      case $method in
        # Method 5 counts its minimiser's iterations in progress.txt.
        5*) notice="in iteration 1" ;;
        1) watch=/proc/self/fd/1 text="NPsir start obj.value=" notice="in iteration 1" ;;
      esac ;;
    se)
      iterations=1 extra="/xstderr 1" watch=/proc/self/fd/1 code=stands
      text="standard error computation" notice="during the standard errors"
      [ "$method" = 1 ] && text="callinfgs scoretheta" ;;
    final)
      watch=/proc/self/fd/1 text="computing log likelihood" ll="not computed"
      notice="during the final likelihood pass" ;;
    again)
      watch=/proc/self/fd/1 text="SAEM iteration           2|computing log likelihood"
      ll="not computed" notice="in iteration 2" ;;
  esac
  # The process that touches is the first (it writes the text); the one
  # whose folder gets the file marks when it has seen it, and the first
  # waits for that. SAEM's iterations look for the file themselves, all
  # processes after the same sweep, so none waits there.
  await=../seen
  case $phase in iter|final|again) case $method in 7|8|9) await="" ;; esac ;; esac
  (cd "$name" && PRELOAD=$preload WATCH=$watch TEXT=$text FOLDER=$folder AWAIT=$await \
    sh "$job" 2 job 60 sh -c '
      rank=${OMPI_COMM_WORLD_RANK:-${PMIX_RANK:-0}}
      cd "r$rank" || exit 1
      if [ -n "$WATCH" ]; then
        export LD_PRELOAD=$PRELOAD
        if [ "$rank" = 0 ]; then
          export STOP_TOUCH_WATCH=$WATCH STOP_TOUCH_TEXT=$TEXT
          [ -n "$AWAIT" ] && export STOP_TOUCH_AWAIT=$AWAIT
          export STOP_TOUCH_FILE=../$FOLDER/stop.txt
        fi
        [ "r$rank" = "$FOLDER" ] && export STOP_SEEN_MARK=../seen
      fi
      exec "$@"' rank "$exe" $(words "$method") /n $iterations $extra cols.txt data.csv out.txt)
  status=$?
  out="$name/job.0.out"
  if [ $status -ne 0 ]; then
    fail "$name: the job ended with status $status"
    return
  fi
  expected=1
  [ "$phase" = again ] && expected=2
  notices=$(cat "$name"/job.*.out | grep -c '^Requested early stop')
  [ "$notices" -eq $expected ] || fail "$name: $notices notices"
  grep -q "^Stop request seen $notice" "$out" ||
    fail "$name: no notice of a stop $notice: $(grep '^Stop request seen' "$out")"
  if [ "$phase" = again ]; then
    grep -q "^Stop request seen during the final likelihood pass" "$out" ||
      fail "$name: no notice of the second stop"
    cat "$name/r0/out.txt" "$name/r0/tarvex7engine.log" "$name"/job.0.err |
      grep -q 'still computed' && fail "$name: the likelihood is said to be still computed"
    grep -q 'stopped on request (stop.txt) in iteration 2, and again during the final likelihood pass: .*likelihood is not computed' \
      "$name/r0/out.txt" || fail "$name: $(grep 'stopped on request' "$name/r0/out.txt")"
  fi
  [ -f "$name/r0/out.txt" ] && [ -f "$name/r0/dmp.txt" ] || fail "$name: no result set"
  [ -f "$name/r1/out.txt" ] || [ -f "$name/r1/dmp.txt" ] && fail "$name: a second result set"
  report="$name/r0/out.txt"
  if [ "$code" = stands ]; then
    grep -q '^ReturnCode = 6$' "$report" && fail "$name: return code 6 after the fit ended"
    grep -q 'no standard errors are computed' "$report" || fail "$name: standard errors"
  else
    grep -q "^ReturnCode = $code\$" "$report" ||
      fail "$name: $(grep '^ReturnCode' "$report"), not $code"
  fi
  if [ "$ll" = computed ]; then
    grep -q '^LogLikelihood = *-*[0-9]' "$report" || fail "$name: $(grep '^LogLikelihood' "$report")"
  else
    grep -q '^LogLikelihood = (not computed' "$report" || fail "$name: likelihood computed"
  fi
  echo "$name: ended, one notice ($notice), $(grep '^ReturnCode' "$report")"
}

for method in "$@"; do
  for phase in start iter se final again; do
    case $phase.$method in
      se.2|se.7|se.8|se.9) continue ;;
      final.7|final.8|final.9|again.7|again.8|again.9) ;;
      final.*|again.*) continue ;;
    esac
    run "$folder-$method-$phase" "$method" "$phase"
  done
done
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "every job ended with one notice and one result set"
