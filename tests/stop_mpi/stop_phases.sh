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
#          not computed;
#   last   (methods 7 to 9) once progress.txt holds SAEM's last iteration,
#          after the last look of its iterations: the final pass sees the
#          file at once and ends (it was passed over as though it had ended
#          the iterations, and the fit ended unstopped, without a notice).
# With PHASES="npstart npest nppass npafter", the nonparametric step after
# the fit (/xnp), whose result files are compared with those of unstopped
# jobs of the same method with /xnp 1 and /xnp 2 (the step draws its
# candidates from a fixed seed, so a pass is the same in every job; on
# theoph each pass after methods 1 and 7 changes the estimate, so that the
# files tell which one was kept):
#   npstart  (/xnp 2) once the step has begun, before its first estimate:
#            no nparsupport.asc or etameansnp.asc;
#   npest    (/xnp 2) in the estimate that ends its pass: the files of its
#            initial estimate, those of the /xnp 1 job (the points the pass
#            replaced are put back);
#   nppass   (/xnp 3) once its second pass has begun: the files of the
#            /xnp 2 job;
#   npafter  (/xnp 2) in an iteration, as iter: the step is not run, and
#            the notice says so.
# A stop in the step leaves the fit's results as they are: the return code
# and the likelihood of the report are those of the unstopped /xnp 2 job.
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
# after a stop in the standard errors, which are not computed, or in the
# nonparametric step. No line of the console, the report, the engine log or
# progress.txt of any job holds a NaN, and where the likelihood is not
# computed the console and the engine log say so in the report's words.
# Usage: [PHASES=...] sh stop_phases.sh executable data-folder mpi_job.sh
#        preload work folder methods...   (folder: r0 or r1, the folder that
#        gets stop.txt; methods: 1 2 3 4 5 5L 5Q 6 7 8 9; PHASES: default
#        "start iter se final again last")
set -u
exe=$1 data=$2 job=$3 preload=$4 work=$5 folder=$6
shift 6
mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
notcomputed="(not computed: the fit was stopped on request)"

words() {  # method code: the options of the method
  case $1 in
    5L) echo "/m 5 /xfocehess 0" ;;
    5Q) echo "/m 5 /xnorderagq 2" ;;
    *) echo "/m $1" ;;
  esac
}

# One job of two processes in the folder name (made afresh, r0 and r1 in
# it), with the arguments given: watched file, text, the file the first
# process awaits, then the fit's options. No watched file: no stop made.
launch() {
  l_dir=$1 l_watch=$2 l_text=$3 l_await=$4
  shift 4
  (cd "$l_dir" && PRELOAD=$preload WATCH=$l_watch TEXT=$l_text FOLDER=$folder AWAIT=$l_await \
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
      exec "$@"' rank "$exe" "$@" cols.txt data.csv out.txt)
}

fresh() {  # folder: made afresh with the data in r0 and r1
  rm -rf "$1" && mkdir "$1" || exit 1
  for r in r0 r1; do
    mkdir "$1/$r" && cp "$data/cols.txt" "$data/data.csv" "$1/$r/" || exit 1
  done
}

# The unstopped job of a method with /xnp passes, run once a method: ref
# is the folder of its results.
reference() {  # method passes
  ref="ref-$1-np$2/r0"
  [ -f "$ref/out.txt" ] && return
  fresh "ref-$1-np$2"
  launch "ref-$1-np$2" "" "" "" $(words "$1") /n 3 /xnp "$2" ||
    fail "ref-$1-np$2: the unstopped job ended with status $?"
}

# One job: name, method, phase.
run() {
  name=$1 method=$2 phase=$3
  fresh "$name"
  iterations=3 extra="" watch="" text="" notice="" code=6 ll=computed np=""
  case $phase in
    start)
      touch "$name/$folder/stop.txt"
      notice="during the start-up" ll="not computed" ;;
    iter|npafter)
      watch=progress.txt text="(Iteration = 1" notice="in iteration 2"
      case $method in
        # Method 5 counts its minimiser's iterations in progress.txt.
        5*) notice="in iteration 1" ;;
        1) watch=/proc/self/fd/1 text="NPsir start obj.value=" notice="in iteration 1" ;;
      esac
      [ "$phase" = npafter ] && extra="/xnp 2" np=none ;;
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
    last)
      watch=progress.txt text="(Iteration = $iterations" ll="not computed"
      notice="during the final likelihood pass" ;;
    npstart)
      extra="/xnp 2" watch=/proc/self/fd/1 text="Starting Nonparametric Engine" code=fit np=none
      notice="in the nonparametric step" ;;
    npest)
      extra="/xnp 2" watch=/proc/self/fd/1 text="calling estnp with iswap,dswap=" code=fit
      reference "$method" 1
      np=$ref notice="in the nonparametric step" ;;
    nppass)
      extra="/xnp 3" watch=/proc/self/fd/1 text="ipass increment to            3" code=fit
      reference "$method" 2
      np=$ref notice="in the nonparametric step" ;;
  esac
  # The process that touches is the first (it writes the text); the one
  # whose folder gets the file marks when it has seen it, and the first
  # waits for that. SAEM's iterations look for the file themselves, all
  # processes after the same sweep, so none waits there.
  await=../seen
  case $phase in iter|npafter|final|again|last) case $method in 7|8|9) await="" ;; esac ;; esac
  launch "$name" "$watch" "$text" "$await" $(words "$method") /n $iterations $extra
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
  case $code in
    stands)
      grep -q '^ReturnCode = 6$' "$report" && fail "$name: return code 6 after the fit ended"
      grep -q 'no standard errors are computed' "$report" || fail "$name: standard errors" ;;
    fit)
      # The fit's results stand: those of the unstopped job.
      reference "$method" 2
      fit=$ref/out.txt
      for line in ReturnCode LogLikelihood; do
        [ "$(grep "^$line" "$report")" = "$(grep "^$line" "$fit")" ] ||
          fail "$name: $(grep "^$line" "$report"), unstopped $(grep "^$line" "$fit")"
      done ;;
    *)
      grep -q "^ReturnCode = $code\$" "$report" ||
        fail "$name: $(grep '^ReturnCode' "$report"), not $code" ;;
  esac
  if [ "$ll" = computed ]; then
    grep -q '^LogLikelihood = *-*[0-9]' "$report" || fail "$name: $(grep '^LogLikelihood' "$report")"
  else
    grep -q "^LogLikelihood = $notcomputed" "$report" || fail "$name: likelihood computed"
    # The console and the engine log say what the report says of it.
    for f in "$out" "$name/r0/tarvex7engine.log"; do
      grep -q -F "$notcomputed" "$f" || fail "$name: $f does not say the likelihood is not computed"
    done
  fi
  cat "$out" "$report" "$name/r0/tarvex7engine.log" "$name/r0/progress.txt" |
    grep -i -w -q nan && fail "$name: a NaN: $(grep -i -w -n nan "$out" "$report" \
      "$name/r0/tarvex7engine.log" "$name/r0/progress.txt" | head -3)"
  case $np in
    "") ;;
    none)
      [ -f "$name/r0/nparsupport.asc" ] || [ -f "$name/r0/etameansnp.asc" ] &&
        fail "$name: results of the nonparametric step"
      [ "$phase" = npafter ] && { grep -q 'the nonparametric step (/xnp) is not run' "$out" ||
        fail "$name: the notice does not say that the nonparametric step is not run"; } ;;
    *)
      for f in nparsupport.asc etameansnp.asc; do
        cmp -s "$name/r0/$f" "$np/$f" || fail "$name: $f is not that of $np"
      done ;;
  esac
  echo "$name: ended, one notice ($notice), $(grep '^ReturnCode' "$report")"
}

for method in "$@"; do
  for phase in ${PHASES:-start iter se final again last}; do
    case $phase.$method in
      se.2|se.7|se.8|se.9) continue ;;
      final.7|final.8|final.9|again.7|again.8|again.9|last.7|last.8|last.9) ;;
      final.*|again.*|last.*) continue ;;
      np*.6) continue ;;  # the naive pooled method has no nonparametric step
    esac
    run "$folder-$method-$phase" "$method" "$phase"
  done
done
[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "every job ended with one notice and one result set"
