#!/bin/bash
# Does a fit's result depend on the number of MPI processes? Every fit of the
# list below is run as one process and as an MPI job of two (NP overrides the
# counts: NP="2 3"), each in a folder of its own, and every result file of
# the job is compared byte for byte with the one-process run's (the engine
# log but for its process count and run times; the consoles are not
# compared). One row per fit:
#
#   model  method  start  ReturnCode  -LL  same|DIFFERS <files>|ENDED <status>
#
# "ENDED 124" is a job that did not end within LIMIT seconds (default 900).
# The fits: every reference model of tests/models (a folder with a
# reference.txt) by methods 1 to 9 from the model's own start, /n 50 (those a
# method refuses, for its model or data, are refused alike at every count and
# compared as such), and the poor starts of bench/poor_starts.sh
# (bench/poor_start_list.sh) by methods 1, 3 and 7, /n 300. The script ends
# with the counts and exits 1 when a fit differs or a job did not end.
#
# Usage: bash bench/same_results_mpi.sh [build_dir]
#   (default build/, configured with -DTARVEX_BUILD_BENCH=ON for the
#   poor_start_run_<model> executables). JOBS fits at a time (default 2; a
#   job of n processes takes n cores); POOR=0 leaves out the poor starts,
#   REFERENCE=0 the reference models; MODELS and METHODS narrow them.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
jobs=${JOBS:-2} counts=${NP:-2} limit=${LIMIT:-900}
work=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "work folder: $work" >&2; else trap 'rm -rf "$work"' EXIT; fi
source "$root/bench/poor_start_list.sh"

# The job list: model|method|start|options|fixef|exe|cols|data|iterations.
{
  if [ "${REFERENCE:-1}" != 0 ]; then
    for dir in "$root"/tests/models/*/; do
      model=$(basename "$dir")
      [ -f "$dir/reference.txt" ] || continue
      case " ${MODELS:-$model} " in *" $model "*) ;; *) continue ;; esac
      exe=$build/TARVEX7-$model
      [ -x "$exe" ] || { echo "no $exe: build the target TARVEX7-$model" >&2; exit 1; }
      for m in ${METHODS:-1 2 3 4 5 6 7 8 9}; do
        echo "$model|$m|model's|||$exe|$dir/cols.txt|$dir/data.csv|50"
      done
    done
  fi
  if [ "${POOR:-1}" != 0 ]; then
    for model in ${MODELS:-theoph sleepstudy oralwt phenobarb emax ivwt ivwt12 pk2oral two hill it2sheld it2sheld-held}; do
      IFS='|' read -r exe cols data <<< "$(model_files "$model")"
      [ -x "$exe" ] || { echo "no $exe: build the target $(basename "$exe")" >&2; exit 1; }
      for m in ${METHODS:-1 3 7}; do
        starts "$model" | while IFS='|' read -r label opts fix; do
          echo "$model|$m|$label|$opts|$fix|$exe|$cols|$data|300"
        done
      done
    done
  fi
} > "$work/jobs" || exit 1

# One fit at every count: "model|method|start|ReturnCode|-LL|verdict".
same_fit() {
  IFS='|' read -r model m start opts fix exe cols data n <<< "$1"
  local dir runs=() envs=() exeopts=() args=() first="" diffs=""
  dir=$(mktemp -d "$work/fit.XXXXXX")
  eval "set -- $opts"
  while [ $# -ge 2 ]; do
    start_option "$1" "${2-}"
    shift 2
  done
  user_model "$model" || envs=()
  user_model "$model" && exeopts=()
  for np in 1 $counts; do
    mkdir "$dir/p$np"
    [ -n "$fix" ] && { echo '## Param, low, init, high'; tr ';' '\n' <<< "$fix"; } > "$dir/p$np/inits.csv"
    [ -n "$fix" ] && args=(/fixef inits.csv)
    local launch=()
    # Each job's session folder of its own: jobs started at the same moment
    # would otherwise race to create the same one.
    [ "$np" != 1 ] && mkdir "$dir/mpi$np" &&
      launch=(mpirun --allow-run-as-root --oversubscribe --mca orte_tmpdir_base "$dir/mpi$np" -np "$np")
    (cd "$dir/p$np" && env "${envs[@]}" timeout "$limit" "${launch[@]}" "$exe" "${exeopts[@]}" \
       "${args[@]}" /m "$m" /n "$n" "$cols" "$data" out.txt > console.txt 2>&1)
    local status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then diffs="ENDED $status at $np processes"; break; fi
    echo "$status" > "$dir/p$np/status.txt"
    [ -f "$dir/p$np/tarvex7engine.log" ] &&
      grep -v -e NUMPROCS -e 'runtime (secs)' "$dir/p$np/tarvex7engine.log" > "$dir/p$np/log.cmp"
    rm -f "$dir/p$np/tarvex7engine.log"
    [ "$np" = 1 ] && continue
    for f in $(cd "$dir/p1" && ls | grep -v -e '^console\.txt$' -e '^mpi'); do
      cmp -s "$dir/p1/$f" "$dir/p$np/$f" || diffs="$diffs $f@$np"
    done
    for f in $(cd "$dir/p$np" && ls | grep -v -e '^console\.txt$'); do
      [ -e "$dir/p1/$f" ] || diffs="$diffs +$f@$np"
    done
  done
  local rc ll
  rc=$(awk '/^ReturnCode/ { print $3; exit }' "$dir/p1/out.txt" 2>/dev/null)
  ll=$(awk '/^LogLikelihood/ { printf "%.5f", -$3; exit }' "$dir/p1/out.txt" 2>/dev/null)
  case $diffs in
    "") verdict=same ;;
    ENDED*) verdict=$diffs ;;
    *) verdict="DIFFERS$diffs" ;;
  esac
  [ -n "${KEEP:-}" ] || rm -rf "$dir"
  printf '%s|%s|%s|%s|%s|%s\n' "$model" "$m" "$start" "${rc:--}" "${ll:-nan}" "$verdict"
}
export -f same_fit user_model start_option
export work counts limit
tr '\n' '\0' < "$work/jobs" | xargs -0 -P "$jobs" -I{} bash -c 'same_fit "$1"' _ {} > "$work/results"

awk -F'|' '
  BEGIN { printf "%-13s %-6s %-12s %4s %13s  %s\n", "model", "method", "start", "RC", "-LL", "at 1 and '"$counts"' processes" }
  { printf "%-13s %-6s %-12s %4s %13s  %s\n", $1, $2, $3, $4, $5, $6
    ++n; if ($6 == "same") ++same; else ++bad }
  END { printf "\n%d fits: %d the same at every count, %d not\n", n, same, bad; exit bad > 0 }
' "$work/results"
