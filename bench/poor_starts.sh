#!/bin/bash
# Fits from poor starts: does a fit that says converged (ReturnCode 1 to 3)
# stand at its optimum? For each reference model and method the script fits
# from the model's own start and from six poor ones (omega times 1e-5 and
# times 100, one theta twenty times its start and one near 0, the residual
# deviation CEps times 0.01 and times 100), finds the model/method's optimum
# as the lowest -LL any of its fits reached, and prints one row per fit:
#
#   model  method  start  ReturnCode  -LL  gap  verdict
#
# verdict: "ok" (converged within the tolerance of the optimum), "FAIL"
# (converged, but further than the tolerance from it), "not conv." (an end
# that does not claim an optimum: ReturnCode 4 or above, or no result).
# The tolerance is 0.05 for the deterministic methods, and 0.5 for method 1
# (ZUDOD), whose -LL carries the noise of its importance sampling. The script
# ends with the count of FAIL rows, and exits 1 when there is any.
#
# A theta "twenty times" its start is the quantity it stands for times 20:
# for a theta on a log scale (tvlKa, tvlV) its start plus ln 20. (theoph's
# tvlKe started at -2.5 + ln 20 puts elimination faster than absorption: every
# method then finds the flip-flop optimum, -LL 214.1, a local optimum of the
# model in its own right, not a fault of the fit.)
#
# Usage: bash bench/poor_starts.sh [build_dir [model ...]]
#   (default build dir: build; models: theoph sleepstudy oralwt phenobarb;
#   the targets poor_start_run_<model>, built with -DTARVEX_BUILD_BENCH=ON).
# JOBS fits run at a time (default 3); METHODS overrides the list of methods
# (e.g. METHODS="3 5").
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
shift $(($# > 0 ? 1 : 0))
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(theoph sleepstudy oralwt phenobarb)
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
)
methods=(${METHODS:-1 3 4 5 Laplace AGQ-5})

# Per model: the theta made twenty times larger (name and its new start) and
# the theta started near 0.
declare -A theta20=(
  [theoph]="tvlKa,,3.4957,"          # 0.5 + ln 20
  [sleepstudy]="tvb1,,200,"          # 10 x 20
  [oralwt]="tvlV,,6.3957,"           # 3.4 + ln 20
  [phenobarb]="tvlV,,2.9957,"        # 0 + ln 20
)
declare -A theta0=(
  [theoph]="tvlCl,,0.005,"
  [sleepstudy]="tvb0,,0.005,"
  [oralwt]="tvlCl,,0.005,"
  [phenobarb]="tvlCl,,0.005,"
)

# The job list: model method start exe-options fixef-line.
for model in "${models[@]}"; do
  exe="$build/bench/poor_start_run_$model"
  [ -x "$exe" ] || { echo "no $exe: build the target poor_start_run_$model" >&2; exit 1; }
  for m in "${methods[@]}"; do
    printf '%s|%s|%s|%s|%s\n' \
      "$model" "$m" "model's" "" "" \
      "$model" "$m" "omega*1e-5" "--omega 1e-5" "" \
      "$model" "$m" "omega*100" "--omega 100" "" \
      "$model" "$m" "theta*20" "" "${theta20[$model]}" \
      "$model" "$m" "theta~0" "" "${theta0[$model]}" \
      "$model" "$m" "CEps*0.01" "--sigma 0.01" "" \
      "$model" "$m" "CEps*100" "--sigma 100" ""
  done
done > "$work/jobs"

# One fit in a folder of its own; prints the job and "ReturnCode -LL".
fit() {  # line
  IFS='|' read -r model m start opts fix <<< "$1"
  dir=$(mktemp -d "$work/fit.XXXXXX")
  args=()
  if [ -n "$fix" ]; then
    printf '## Param, low, init, high\n%s\n' "$fix" > "$dir/inits.csv"
    args=(/fixef inits.csv)
  fi
  (cd "$dir" && "$build/bench/poor_start_run_$model" $opts "${args[@]}" ${method_words[$m]} \
    /n 300 "$root/tests/models/$model/cols.txt" "$root/tests/models/$model/data.csv" \
    out.txt > log.txt 2>&1)
  rc=$(awk '/^ReturnCode/ { print $3; exit }' "$dir/out.txt" 2>/dev/null)
  ll=$(awk '/^LogLikelihood/ { printf "%.5f", -$3; exit }' "$dir/out.txt" 2>/dev/null)
  printf '%s|%s|%s|%s|%s\n' "$model" "$m" "$start" "${rc:--}" "${ll:-nan}"
  rm -rf "$dir"
}
export -f fit
export work build root
# The associative array does not cross into the subshells: pass it as text.
for k in "${!method_words[@]}"; do echo "$k|${method_words[$k]}"; done > "$work/methods"
fit_job() {
  declare -A method_words
  while IFS='|' read -r k v; do method_words[$k]=$v; done < "$work/methods"
  fit "$1"
}
export -f fit_job
tr '\n' '\0' < "$work/jobs" | xargs -0 -P "$jobs" -I{} bash -c 'fit_job "$1"' _ {} \
  > "$work/results"

# The table, in the order of the job list, with each model/method's optimum.
awk -F'|' '
  NR == FNR { key = $1 "|" $2 "|" $3; rc[key] = $4; ll[key] = $5
              k = $1 "|" $2
              if ($5 != "nan" && $5 + 0 == $5 && (!(k in best) || $5 < best[k])) best[k] = $5
              next }
  FNR == 1 { printf "%-11s %-8s %-11s %4s %13s %10s  %s\n", "model", "method", "start",
             "RC", "-LL", "gap", "verdict" }
  { key = $1 "|" $2 "|" $3; k = $1 "|" $2
    tol = ($2 == "1") ? 0.5 : 0.05
    r = rc[key]; l = ll[key]
    gap = (l != "nan" && (k in best)) ? l - best[k] : "nan"
    conv = (r == 1 || r == 2 || r == 3)
    verdict = !conv ? "not conv." : (gap == "nan" || gap > tol) ? "FAIL" : "ok"
    if (verdict == "FAIL") ++fails
    printf "%-11s %-8s %-11s %4s %13s %10s  %s\n", $1, $2, $3, r, l,
           (gap == "nan") ? "-" : sprintf("%.4f", gap), verdict }
  END { printf "\n%d converged fits more than the tolerance from their optimum\n", fails
        exit fails > 0 }
' "$work/results" "$work/jobs"
