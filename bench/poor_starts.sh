#!/bin/bash
# Fits from poor starts: does a fit that says converged (ReturnCode 1 to 3)
# stand at its optimum? For each model and method the script fits from the
# model's own start and from six poor ones (omega times 1e-5 and times 100,
# one theta twenty times its start and one near 0, the residual deviation
# CEps times 0.01 and times 100; and, where the model names one, a theta a
# twentieth of its start), finds the model/method's optimum as the lowest
# -LL any of its fits reached, and prints one row per fit:
#
#   model  method  start  ReturnCode  -LL  gap  verdict
#
# verdict: "ok" (converged within the tolerance of the optimum), "local"
# (converged further away, at a separate local optimum: a refit from its
# estimates ends converged within the tolerance of the same -LL), "FAIL"
# (converged further than the tolerance from the optimum and not at a local
# one), "not conv." (an end that does not claim an optimum: ReturnCode 4 or
# above, or no result). The tolerance is 0.05 for the deterministic methods,
# and 0.5 for method 1 (ZUDOD), whose -LL carries the noise of its
# importance sampling. The script ends with the count of FAIL rows, and
# exits 1 when there is any.
#
# A theta "twenty times" its start is the quantity it stands for times 20:
# for a theta on a log scale (tvlKa, tvlV) its start plus ln 20. (theoph's
# tvlKe started at -2.5 + ln 20 puts elimination faster than absorption: every
# method then finds the flip-flop optimum, -LL 214.1, a local optimum of the
# model in its own right, not a fault of the fit.)
#
# Models: the reference models theoph, sleepstudy, oralwt and phenobarb,
# and two users' models, emax (an Emax model of a concentration covariate)
# and ivwt (a one-compartment infusion with a weight effect on clearance) on
# its data.csv and, as the model "ivwt12", on its ivwt12.csv; every one's
# executable is the target poor_start_run_<model> (ivwt12: that of ivwt),
# built with -DTARVEX_BUILD_BENCH=ON. The users' models (emax, ivwt and
# pk2oral, written on tests/models/usercommon) take the residual deviation's
# start from the model's fixed effects, not from its initial deviations: their
# starts of omega and the residual deviation are set through the variables
# START_OMEGA_FACTOR, START_SIGMA_FACTOR, START_OMEGA (the diagonal) and
# START_SIGMA, which they read.
#
# A model given as model@file fits that model to the data file given (a data
# set of one's own in the model's columns): ivwt@/tmp/mine.csv.
#
# Usage: bash bench/poor_starts.sh [build_dir [model ...]]
#   (default build dir: build; models: theoph sleepstudy oralwt phenobarb
#   emax ivwt ivwt12 pk2oral). JOBS fits run at a time (default 3); METHODS overrides
#   the list of methods (e.g. METHODS="3 5"; default 1 3 4 5 Laplace AGQ-5 6).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
shift $(($# > 0 ? 1 : 0))
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(theoph sleepstudy oralwt phenobarb emax ivwt ivwt12 pk2oral)
jobs=${JOBS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Methods: label and the words of the command line.
declare -A method_words=(
  [1]="/m 1"
  [3]="/m 3"
  [4]="/m 4"
  [5]="/m 5"
  [Laplace]="/m 5 /xfocehess 0"
  [AGQ-5]="/m 5 /xfocehess 0 /xnorderagq 5"
  [6]="/m 6"
)
methods=(${METHODS:-1 3 4 5 Laplace AGQ-5 6})

# Per model: the theta made twenty times larger (name and its new start),
# the theta started near 0, and (where given) the theta made twenty times
# smaller.
declare -A theta20=(
  [theoph]="tvlKa,,3.4957,"          # 0.5 + ln 20
  [sleepstudy]="tvb1,,200,"          # 10 x 20
  [oralwt]="tvlV,,6.3957,"           # 3.4 + ln 20
  [phenobarb]="tvlV,,2.9957,"        # 0 + ln 20
  [emax]="tvE0,,800,"                # 40 x 20
  [ivwt]="tvlV,,5.9957,"             # 3 + ln 20
  [ivwt12]="tvlV,,5.9957,"
  [pk2oral]="tvlV,,6.2957,"          # 3.3 + ln 20
)
declare -A theta0=(
  [theoph]="tvlCl,,0.005,"
  [sleepstudy]="tvb0,,0.005,"
  [oralwt]="tvlCl,,0.005,"
  [phenobarb]="tvlCl,,0.005,"
  [emax]="tvlEC50,,0.005,"
  [ivwt]="tvlCl,,0.005,"
  [ivwt12]="tvlCl,,0.005,"
  [pk2oral]="tvlCl,,0.005,"
)
declare -A thetadiv20=(
  [emax]="tvlEmax,,1.0043,"          # 4 - ln 20
  [ivwt]="tvlCl,,-1.7957,"           # 1.2 - ln 20
  [ivwt12]="tvlCl,,-1.7957,"
  [pk2oral]="tvlCl,,-1.4957,"        # 1.5 - ln 20
)

# Per model: the executable, and the column definitions and data.
model_files() {  # model -> "exe|cols|data"
  local m=${1%%@*} data
  data=$root/tests/models/$m/data.csv
  [ "$m" = ivwt12 ] && m=ivwt data=$root/tests/models/ivwt/ivwt12.csv
  [ "$1" != "${1#*@}" ] && data=${1#*@}
  echo "$build/bench/poor_start_run_$m|$root/tests/models/$m/cols.txt|$data"
}

# The job list: model method start exe-options fixef-line.
for model in "${models[@]}"; do
  IFS='|' read -r exe cols data <<< "$(model_files "$model")"
  [ -x "$exe" ] || { echo "no $exe: build the target $(basename "$exe")" >&2; exit 1; }
  base=${model%%@*}
  for m in "${methods[@]}"; do
    printf '%s|%s|%s|%s|%s\n' \
      "$model" "$m" "model's" "" "" \
      "$model" "$m" "omega*1e-5" "--omega 1e-5" "" \
      "$model" "$m" "omega*100" "--omega 100" "" \
      "$model" "$m" "theta*20" "" "${theta20[$base]}" \
      "$model" "$m" "theta~0" "" "${theta0[$base]}" \
      "$model" "$m" "CEps*0.01" "--sigma 0.01" "" \
      "$model" "$m" "CEps*100" "--sigma 100" ""
    [ -n "${thetadiv20[$base]:-}" ] &&
      printf '%s|%s|%s|%s|%s\n' "$model" "$m" "theta/20" "" "${thetadiv20[$base]}"
  done
done > "$work/jobs"

# One fit in a folder of its own: fit model method start opts fix [id]
# prints the job and "ReturnCode -LL"; its report is kept as
# $work/ends/<id>.txt when an id is given. opts: "--omega F", "--sigma F"
# (factors), "--start FILE" (the end of an earlier fit, ends/<id>.txt: its
# thetas, omega and residual deviations are the start).
fit() {
  IFS='|' read -r model m start opts fix id <<< "$1"
  IFS='|' read -r exe cols data <<< "$(model_files "$model")"
  dir=$(mktemp -d "$work/fit.XXXXXX")
  args=() exeopts=() envs=()
  if [ -n "$fix" ]; then
    printf '## Param, low, init, high\n%s\n' "$fix" > "$dir/inits.csv"
    args=(/fixef inits.csv)
  fi
  set -- $opts
  while [ $# -ge 2 ]; do
    case $1 in
      --omega) exeopts+=("$1" "$2"); envs+=("START_OMEGA_FACTOR=$2") ;;
      --sigma) exeopts+=("$1" "$2"); envs+=("START_SIGMA_FACTOR=$2") ;;
      --start)
        # The end's thetas (fixed effects by /fixef), omega (lower triangle
        # by rows) and residual deviations.
        awk -v dir="$dir" '
          /^fixed effects theta\[0\] to theta\[/ { split($0, a, /theta\[|\]/); nfix = a[4] + 1 }
          /^\ttheta\[/ { i = substr($1, 7) + 0; v = $3; name = $5
                          if (i < nfix) print name ",," v "," > (dir "/inits.csv")
                          else sig = sig " " v }
          /^omega5 / { om = 1; next }
          om && NF == 0 { om = 0 }
          om { for (k = 1; k <= NF; ++k) { low = low " " $k; if (k == NF) diag = diag " " $k } }
          END { print substr(low, 2) > (dir "/omega"); print substr(diag, 2) > (dir "/diag")
                print substr(sig, 2) > (dir "/sigma") }
        ' "$2"
        sed -i '1i ## Param, low, init, high' "$dir/inits.csv"
        args=(/fixef inits.csv)
        exeopts+=(--omega-values "$(cat "$dir/omega")" --sigma-values "$(cat "$dir/sigma")")
        envs+=("START_OMEGA=$(cat "$dir/diag")" "START_SIGMA=$(cat "$dir/sigma")") ;;
    esac
    shift 2
  done
  case ${model%%@*} in
    emax | ivwt | ivwt12 | pk2oral) cmd=(env "${envs[@]}" "$exe") ;;
    *) cmd=("$exe" "${exeopts[@]}") ;;
  esac
  (cd "$dir" && "${cmd[@]}" "${args[@]}" ${method_words[$m]} /n 300 "$cols" "$data" out.txt \
    > log.txt 2>&1)
  rc=$(awk '/^ReturnCode/ { print $3; exit }' "$dir/out.txt" 2>/dev/null)
  ll=$(awk '/^LogLikelihood/ { printf "%.5f", -$3; exit }' "$dir/out.txt" 2>/dev/null)
  printf '%s|%s|%s|%s|%s\n' "$model" "$m" "$start" "${rc:--}" "${ll:-nan}"
  [ -n "$id" ] && [ -f "$dir/out.txt" ] && cp "$dir/out.txt" "$work/ends/$id.txt"
  rm -rf "$dir"
}
mkdir -p "$work/ends"
export -f fit model_files
export work build root
# The associative array does not cross into the subshells: pass it as text.
for k in "${!method_words[@]}"; do echo "$k|${method_words[$k]}"; done > "$work/methods"
fit_job() {
  declare -A method_words
  while IFS='|' read -r k v; do method_words[$k]=$v; done < "$work/methods"
  fit "$1"
}
export -f fit_job
awk '{ print $0 "|" NR }' "$work/jobs" | tr '\n' '\0' |
  xargs -0 -P "$jobs" -I{} bash -c 'fit_job "$1"' _ {} > "$work/results"

# Each model/method's optimum; the converged fits further than the
# tolerance from it are fitted again from their ends.
best_of() {
  awk -F'|' '$5 != "nan" && $5 + 0 == $5 { k = $1 "|" $2
               if (!(k in best) || $5 < best[k]) best[k] = $5 }
             END { for (k in best) print k "|" best[k] }' "$work/results"
}
best_of > "$work/best"
awk -F'|' '
  NR == FNR { best[$1 "|" $2] = $3; next }
  FILENAME == ARGV[2] { key = $1 "|" $2 "|" $3; rc[key] = $4; ll[key] = $5; next }
  { key = $1 "|" $2 "|" $3; k = $1 "|" $2; tol = ($2 == "1") ? 0.5 : 0.05
    r = rc[key]; l = ll[key]
    if ((r == 1 || r == 2 || r == 3) && l != "nan" && l - best[k] > tol)
      print $1 "|" $2 "|" $3 "|--start " ENVIRON["work"] "/ends/" FNR ".txt||refit" FNR }
' "$work/best" "$work/results" "$work/jobs" > "$work/refits"
: > "$work/refitted"
if [ -s "$work/refits" ]; then
  tr '\n' '\0' < "$work/refits" | xargs -0 -P "$jobs" -I{} bash -c 'fit_job "$1"' _ {} \
    > "$work/refitted"
fi

# The table, in the order of the job list.
awk -F'|' '
  NR == FNR { best[$1 "|" $2] = $3; next }
  FILENAME == ARGV[2] { key = $1 "|" $2 "|" $3; rc[key] = $4; ll[key] = $5; next }
  FILENAME == ARGV[3] { key = $1 "|" $2 "|" $3; rrc[key] = $4; rll[key] = $5; next }
  FNR == 1 { printf "%-11s %-8s %-11s %4s %13s %10s  %s\n", "model", "method", "start",
             "RC", "-LL", "gap", "verdict" }
  { key = $1 "|" $2 "|" $3; k = $1 "|" $2
    tol = ($2 == "1") ? 0.5 : 0.05
    r = rc[key]; l = ll[key]
    gap = (l != "nan" && (k in best)) ? l - best[k] : "nan"
    conv = (r == 1 || r == 2 || r == 3)
    verdict = !conv ? "not conv." : (gap != "nan" && gap <= tol) ? "ok" : "FAIL"
    if (verdict == "FAIL" && (key in rrc)) {
      rr = rrc[key]
      if ((rr == 1 || rr == 2 || rr == 3) && rll[key] != "nan" &&
          (rll[key] - l <= tol && l - rll[key] <= tol))
        verdict = "local"
    }
    if (verdict == "FAIL") ++fails
    printf "%-11s %-8s %-11s %4s %13s %10s  %s\n", $1, $2, $3, r, l,
           (gap == "nan") ? "-" : sprintf("%.4f", gap), verdict }
  END { printf "\n%d converged fits more than the tolerance from their optimum, not at a local one\n", fails
        exit fails > 0 }
' "$work/best" "$work/results" "$work/refitted" "$work/jobs"
