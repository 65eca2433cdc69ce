#!/bin/bash
# Fits from poor starts: does a fit that says converged (ReturnCode 1 to 3)
# stand at its optimum? For each model and method the script fits from the
# model's own start and from poor ones, finds the model/method's optimum as
# the lowest -LL any of its fits reached, probes every converged end by
# moving one parameter alone (below), and prints one row per fit:
#
#   model  method  start  ReturnCode  -LL  gap  fall  verdict
#
# gap: -LL above the optimum. fall: the largest fall of -LL that a single
# move of one parameter from a converged end finds, each move evaluated by
# the method with /n 0 at the end's estimates with that parameter moved
# (methods 7 and 8, whose /n 0 computes no likelihood: by method 1's, the
# likelihood by importance sampling, as theirs is), against /n 0 at the end
# itself: each residual-error term and each random effect's standard
# deviation below the data scale the fit printed at its start tried at 1 %,
# 10 % and 50 % of it (at the scale where above ten times it), each theta
# back at its start, far both ways (by max(1, |u|), u the theta, or the log
# of its distance to its one bound) and a quarter of that both ways.
#
# The optimum of a model and method: the lowest -LL that one of its fits
# reached and called converged.
#
# verdict: "ok" (converged within the tolerance of the optimum: 0.05, and
# 0.5 for the sampling methods 1, 7 and 8, whose -LL carries the noise of
# importance sampling), "near" (converged, beyond the tolerance but within
# 0.5), "local" (converged more than 0.5 above the optimum at a local optimum
# of its own: no single move lowers -LL by more than 0.5, and a refit from
# its estimates ends converged within the tolerance of the same -LL),
# "refit lower" (converged more than 0.5 above the optimum where no single
# move lowers -LL by more than 0.5, but a refit from its estimates does not
# stay there: no local optimum), "FAIL" (converged more than 0.5 above the
# optimum where a single move lowers -LL by more than 0.5; without the moves,
# one that is not at a local optimum),
# "not conv." (an end that does not claim an optimum: ReturnCode 4 or above,
# or no result; "not conv., lower" where it lies below the optimum). The
# script ends with the counts of FAIL and "refit lower" rows, and exits 1
# when there is a FAIL.
#
# The starts. The reference models theoph, sleepstudy, oralwt and phenobarb
# and the users' models emax, ivwt (on its data.csv and, as "ivwt12", on
# ivwt12.csv) and pk2oral: omega times 1e-5 and 100, one theta twenty times
# its start and one near 0, the residual deviation CEps times 0.01 and 100;
# and, for the users' models, a theta a twentieth of its start. The users'
# models two, hill and it2sheld (tests/models; their own README's starts):
# each residual-error term times 0.01 and times 100, alone and both, every
# theta at a third of its start, one theta twenty times its start and a
# twentieth of it, omega times 1e-4 and 100 (it2sheld: its variances, the
# covariance it freezes kept); and, as the model "it2sheld-held", it2sheld
# with tvlKe0 held at its start (a model of its own, with its own optimum),
# from its own start, CEps times 0.01 and every theta at a third. A theta "twenty times" its start is the quantity it stands for
# times 20: for a theta on a log scale (tvlKa, tvlV) its start plus ln 20.
# (theoph's tvlKe started at -2.5 + ln 20 puts elimination faster than
# absorption: every method then finds the flip-flop optimum, -LL 214.1, a
# local optimum of the model in its own right, not a fault of the fit.)
#
# Every model's executable is the target poor_start_run_<model> (ivwt12:
# that of ivwt), built with -DTARVEX_BUILD_BENCH=ON. The users' models
# written on tests/models/usercommon (emax, ivwt, pk2oral, two, hill) take
# the residual deviation's start from the model's fixed effects, not from its
# initial deviations: their starts of omega and the residual deviation are
# set through the variables START_OMEGA_FACTOR, START_SIGMA_FACTOR,
# START_OMEGA (the diagonal) and START_SIGMA, which they read.
#
# A model given as model@file fits that model to the data file given (a data
# set of one's own in the model's columns): ivwt@/tmp/mine.csv.
#
# Usage: bash bench/poor_starts.sh [build_dir [model ...]]
#   (default build dir: build; models: theoph sleepstudy oralwt phenobarb
#   emax ivwt ivwt12 pk2oral two hill it2sheld it2sheld-held). JOBS fits run at a time
#   (default 3); METHODS overrides the list of methods (e.g. METHODS="3 5";
#   default 1 2 3 4 5 Laplace AGQ 6 7 8, AGQ with 5 nodes per random effect,
#   3 for a model of three); MOVES=0 leaves out the single moves (their fall
#   is then "-", and a far converged end is judged by its refit alone); KEEP=1
#   keeps the work folder (the fits' reports and consoles in ends/).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
shift $(($# > 0 ? 1 : 0))
models=("$@")
[ ${#models[@]} -gt 0 ] ||
  models=(theoph sleepstudy oralwt phenobarb emax ivwt ivwt12 pk2oral two hill it2sheld
          it2sheld-held)
jobs=${JOBS:-3}
work=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "work folder: $work" >&2; else trap 'rm -rf "$work"' EXIT; fi

# Methods: label and the words of the command line (AGQ's nodes per model).
declare -A method_words=(
  [1]="/m 1" [2]="/m 2" [3]="/m 3" [4]="/m 4" [5]="/m 5"
  [Laplace]="/m 5 /xfocehess 0"
  [AGQ]="/m 5 /xfocehess 0 /xnorderagq"
  [6]="/m 6" [7]="/m 7" [8]="/m 8"
)
methods=(${METHODS:-1 2 3 4 5 Laplace AGQ 6 7 8})
declare -A agq_nodes=([oralwt]=3 [pk2oral]=3 [two]=3 [it2sheld]=3 [it2sheld-held]=3)

# The starts of each model (starts), its executable and files (model_files) and
# whether it reads its starts of omega and the residual deviation from the
# environment (user_model).
source "$root/bench/poor_start_list.sh"

# The job list: model|method|start|options|fixef.
for model in "${models[@]}"; do
  IFS='|' read -r exe cols data <<< "$(model_files "$model")"
  [ -x "$exe" ] || { echo "no $exe: build the target $(basename "$exe")" >&2; exit 1; }
  for m in "${methods[@]}"; do
    starts "$model" | while IFS='|' read -r label opts fix; do
      printf '%s|%s|%s|%s|%s\n' "$model" "$m" "$label" "$opts" "$fix"
    done
  done
done > "$work/jobs"

# The bounds of the console's table of initial thetas, as numbers: its
# exponent form without an E ("-0.1000+101"); an absent bound (magnitude 1e10
# or more) empty.
number_awk='
  function bound(b, x) { if (b ~ /[0-9][-+][0-9]+$/ && b !~ /[Ee]/) sub(/[-+][0-9]+$/, "E&", b)
                         x = b + 0; return (x <= -1e10 || x >= 1e10) ? "" : x }'

# One fit in a folder of its own: fit "model|method|start|options|fixef|id"
# prints "model|method|start|ReturnCode|-LL"; with an id its report and
# console are kept as $work/ends/<id>.txt and <id>.log. Options beyond those
# of the starts: "--start FILE" (the end of an earlier fit, ends/<id>.txt:
# its thetas, omega and residual deviations are the start), "--move
# 'kind index value'" (with --start: one of them replaced: kind theta, omega
# (the diagonal element index, from 0) or sigma), "--evaluate" (/n 0; method
# 7 and 8 by method 1).
fit() {
  IFS='|' read -r model m start opts fix id <<< "$1"
  IFS='|' read -r exe cols data <<< "$(model_files "$model")"
  dir=$(mktemp -d "$work/fit.XXXXXX")
  args=() exeopts=() envs=() move="" n=300 words=${method_words[$m]}
  [ "$m" = AGQ ] && words="$words ${agq_nodes[${model%%@*}]:-5}"
  [ -n "$fix" ] && { echo '## Param, low, init, high'; tr ';' '\n' <<< "$fix"; } > "$dir/inits.csv"
  [ -n "$fix" ] && args=(/fixef inits.csv)
  eval "set -- $opts"
  while [ $# -ge 1 ]; do
    start_option "$1" "${2-}" || case $1 in
      --move) move=$2 ;;
      --evaluate) n=0; case $m in 7 | 8) words="/m 1" ;; esac ;;
      --start)
        # The end's thetas (fixed effects by /fixef, keeping the bounds of
        # the earlier fit's console), omega (lower triangle by rows) and
        # residual deviations, one of them moved.
        awk -v dir="$dir" -v move="$move" -v console="${2%.txt}.log" "$number_awk"'
          BEGIN { split(move, mv, " ")
                  while ((getline line < console) > 0) {
                    if (line ~ /Thetalo\(i\)/) { inb = 1; continue }
                    if (inb && split(line, w, " ") == 4 && w[1] ~ /^[0-9]+$/) {
                      lo[w[1] - 1] = bound(w[2]); hi[w[1] - 1] = bound(w[4]) } else if (inb) inb = 0 } }
          /^fixed effects theta\[0\] to theta\[/ { split($0, a, /theta\[|\]/); nfix = a[4] + 1 }
          /^\ttheta\[/ { i = substr($1, 7) + 0; v = $3; name = $5
                          if (mv[1] == "theta" && mv[2] == i) v = mv[3]
                          if (mv[1] == "sigma" && mv[2] == i - nfix) v = mv[3]
                          if (i < nfix) print name "," lo[i] "," v "," hi[i] > (dir "/inits.csv")
                          else sig = sig " " v }
          /^omega5 / { om = 1; row = 0; next }
          om && NF == 0 { om = 0 }
          om { for (k = 1; k <= NF; ++k) { v = $k
                 if (k == NF && mv[1] == "omega" && mv[2] == row) v = mv[3]
                 low = low " " v; if (k == NF) diag = diag " " v }
               ++row }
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
  if user_model "$model"; then cmd=(env "${envs[@]}" "$exe"); else cmd=("$exe" "${exeopts[@]}"); fi
  (cd "$dir" && "${cmd[@]}" "${args[@]}" $words /n $n "$cols" "$data" out.txt > log.txt 2>&1)
  rc=$(awk '/^ReturnCode/ { print $3; exit }' "$dir/out.txt" 2>/dev/null)
  ll=$(awk '/^LogLikelihood/ { printf "%.5f", -$3; exit }' "$dir/out.txt" 2>/dev/null)
  printf '%s|%s|%s|%s|%s\n' "$model" "$m" "$start" "${rc:--}" "${ll:-nan}"
  if [ -n "$id" ] && [ -f "$dir/out.txt" ]; then
    cp "$dir/out.txt" "$work/ends/$id.txt"
    cp "$dir/log.txt" "$work/ends/$id.log"
  fi
  rm -rf "$dir"
}

# The single moves of the end ends/<id>.txt (its console ends/<id>.log):
# one line "kind index value" each (kind theta, omega or sigma; omega's index
# that of its diagonal element from 0, sigma's that of the residual
# deviation among them from 0).
single_moves() {  # id
  awk "$number_awk"'
    function far(i, v, lo, u, step, k) {
      if (lo == "") { step = v < 0 ? -v : v; if (step < 1) step = 1
                      for (k = -1; k <= 1; k += 2) print "theta", i, v + k * step, "theta", i, v + k * step / 4
                      return }
      if (v <= lo) return
      u = log(v - lo); step = u < 0 ? -u : u; if (step < 1) step = 1
      for (k = -1; k <= 1; k += 2)
        print "theta", i, lo + exp(u + k * step), "theta", i, lo + exp(u + k * step / 4)
    }
    function shares(kind, i, v, scale, s, k) {
      if (!(scale > 0)) return
      if (v < scale) { split("0.01 0.1 0.5", s, " ")
                       for (k = 1; k <= 3; ++k)
                         if (s[k] * scale > v) print kind, i, kind == "omega" ? (s[k] * scale) ^ 2 : s[k] * scale }
      else if (v > 10 * scale) print kind, i, kind == "omega" ? scale ^ 2 : scale
    }
    FILENAME ~ /log$/ && /Thetalo\(i\)/ { inb = 1; next }
    FILENAME ~ /log$/ && inb { if (NF == 4 && $1 ~ /^[0-9]+$/) { lo[$1 - 1] = bound($2); hi[$1 - 1] = bound($4) }
                               else inb = 0 }
    FILENAME ~ /log$/ && /initial packed param vector/ { inp = 1; next }
    FILENAME ~ /log$/ && inp && NF == 3 && $1 ~ /^[0-9]+$/ { start[$1 - 1] = $2; seen = 1 }
    FILENAME ~ /log$/ && inp && NF == 0 && seen { inp = 0 }
    FILENAME ~ /log$/ && $1 == "residual" && $2 == "error" && $3 == "theta" { rscale[$4 - 1] = $5 }
    FILENAME ~ /log$/ && $1 == "eta" && NF == 3 && $2 ~ /^[0-9]+$/ && !(($2 - 1) in escale) { escale[$2 - 1] = $3 }
    FILENAME ~ /txt$/ && /^fixed effects theta\[0\] to theta\[/ { split($0, a, /theta\[|\]/); nfix = a[4] + 1 }
    FILENAME ~ /txt$/ && /^\ttheta\[/ { i = substr($1, 7) + 0; th[i] = $3 + 0; nth = i + 1 }
    FILENAME ~ /txt$/ && /^omega5 / { om = 1; row = 0; next }
    FILENAME ~ /txt$/ && om && NF == 0 { om = 0 }
    FILENAME ~ /txt$/ && om { dg[row] = $NF; ++row; ne = row }
    END {
      for (i = 0; i < nth; ++i) {
        if (i >= nfix) {
          shares("sigma", i - nfix, th[i], rscale[i])
          if ((i in start) && start[i] + 0 != th[i]) print "sigma", i - nfix, start[i]
          continue
        }
        if (lo[i] != "" && hi[i] != "") continue  # between two bounds, or held
        if ((i in start) && start[i] + 0 != th[i]) print "theta", i, start[i]
        far(i, th[i], lo[i])
      }
      for (k = 0; k < ne; ++k) shares("omega", k, sqrt(dg[k]), escale[k])
    }
  ' "$work/ends/$1.log" "$work/ends/$1.txt" | awk '{ for (k = 1; k + 2 <= NF; k += 3) print $k, $(k + 1), $(k + 2) }'
}

mkdir -p "$work/ends"
export -f fit model_files user_model start_option third single_moves
export work build root number_awk
# The associative arrays do not cross into the subshells: pass them as text.
for k in "${!method_words[@]}"; do echo "$k|${method_words[$k]}"; done > "$work/methods"
for k in "${!agq_nodes[@]}"; do echo "$k|${agq_nodes[$k]}"; done > "$work/nodes"
fit_job() {
  declare -A method_words agq_nodes
  while IFS='|' read -r k v; do method_words[$k]=$v; done < "$work/methods"
  while IFS='|' read -r k v; do agq_nodes[$k]=$v; done < "$work/nodes"
  fit "$1"
}
export -f fit_job
run_jobs() { tr '\n' '\0' | xargs -0 -P "$jobs" -I{} bash -c 'fit_job "$1"' _ {}; }
awk '{ print $0 "|" NR }' "$work/jobs" | run_jobs > "$work/results"

# Each model/method's optimum: the lowest -LL that one of its fits reached
# and called converged (a fit that ends not converged may lie lower, in a
# region where its method's objective no longer approximates the likelihood:
# a variance of 1e16 that sets every subject's effect free).
awk -F'|' '($4 == 1 || $4 == 2 || $4 == 3) && $5 != "nan" && $5 + 0 == $5 { k = $1 "|" $2
             if (!(k in best) || $5 < best[k]) best[k] = $5 }
           END { for (k in best) print k "|" best[k] }' "$work/results" > "$work/best"
converged() { awk -F'|' 'NR == FNR { rc[$1 "|" $2 "|" $3] = $4; next }
                         { r = rc[$1 "|" $2 "|" $3] } r == 1 || r == 2 || r == 3 { print FNR }' \
                "$work/results" "$work/jobs"; }

# Every converged end: /n 0 at the end itself, and at each single move.
: > "$work/moves"
if [ "${MOVES:-1}" != 0 ]; then
  for id in $(converged); do
    IFS='|' read -r model m _ <<< "$(sed -n "${id}p" "$work/jobs")"
    echo "$model|$m|end$id|--evaluate x --start $work/ends/$id.txt||"
    single_moves "$id" | while read -r kind index value; do
      echo "$model|$m|move$id|--evaluate x --move '$kind $index $value' --start $work/ends/$id.txt||"
    done
  done > "$work/movejobs"
  run_jobs < "$work/movejobs" > "$work/moves"
fi

# The converged fits more than 0.5 from their optimum are fitted again from
# their ends.
awk -F'|' '
  NR == FNR { best[$1 "|" $2] = $3; next }
  FILENAME == ARGV[2] { key = $1 "|" $2 "|" $3; rc[key] = $4; ll[key] = $5; next }
  { key = $1 "|" $2 "|" $3; r = rc[key]; l = ll[key]
    if ((r == 1 || r == 2 || r == 3) && l != "nan" && l - best[$1 "|" $2] > 0.5)
      print $1 "|" $2 "|" $3 "|--start " ENVIRON["work"] "/ends/" FNR ".txt||" }
' "$work/best" "$work/results" "$work/jobs" > "$work/refits"
run_jobs < "$work/refits" > "$work/refitted"

# The table, in the order of the job list.
awk -F'|' '
  NR == FNR { best[$1 "|" $2] = $3; next }
  FILENAME == ARGV[2] { key = $1 "|" $2 "|" $3; rc[key] = $4; ll[key] = $5; next }
  FILENAME == ARGV[3] { key = $1 "|" $2 "|" $3; rrc[key] = $4; rll[key] = $5; next }
  FILENAME == ARGV[4] { id = $3; kind = substr(id, 1, 3) == "end" ? "end" : "move"
                        sub(/^(end|move)/, "", id)
                        if ($5 == "nan") next
                        if (kind == "end") base[id] = $5
                        else if (!(id in low) || $5 < low[id]) low[id] = $5
                        next }
  FNR == 1 { printf "%-11s %-8s %-12s %4s %13s %10s %10s  %s\n", "model", "method", "start",
             "RC", "-LL", "gap", "fall", "verdict" }
  { key = $1 "|" $2 "|" $3; k = $1 "|" $2
    tol = ($2 == "1" || $2 == "7" || $2 == "8") ? 0.5 : 0.05
    r = rc[key]; l = ll[key]
    gap = (l != "nan" && (k in best)) ? l - best[k] : "nan"
    conv = (r == 1 || r == 2 || r == 3)
    fall = (conv && (FNR in base)) ? ((FNR in low) && low[FNR] < base[FNR] ? base[FNR] - low[FNR] : 0) : "-"
    lower = gap != "nan" && gap < -tol
    verdict = !conv ? (lower ? "not conv., lower" : "not conv.") : (gap != "nan" && gap <= tol) ? "ok" : (gap != "nan" && gap <= 0.5) ? "near" : "FAIL"
    if (verdict == "FAIL" && (fall == "-" || fall <= 0.5)) {
      rr = rrc[key]
      stays = (key in rrc) && (rr == 1 || rr == 2 || rr == 3) && rll[key] != "nan" &&
              rll[key] - l <= tol && l - rll[key] <= tol
      verdict = stays ? "local" : fall == "-" ? "FAIL" : "refit lower"
    }
    if (verdict == "FAIL") ++fails
    if (verdict == "refit lower") ++refits
    printf "%-11s %-8s %-12s %4s %13s %10s %10s  %s\n", $1, $2, $3, r, l,
           (gap == "nan") ? "-" : sprintf("%.4f", gap), (fall == "-") ? "-" : sprintf("%.4f", fall), verdict }
  END { printf "\n%d converged fits more than 0.5 above their optimum where a single move lowers -LL by more than 0.5\n", fails
        printf "%d more than 0.5 above it where none does, but a refit from the end goes lower\n", refits
        exit fails > 0 }
' "$work/best" "$work/results" "$work/refitted" "$work/moves" "$work/jobs"
