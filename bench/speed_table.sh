#!/bin/bash
# The speed figures of the engine, each beside its peer and their ratio, in
# one run: wall time of the whole TARVEX7 process (start, fit, report) for
# method 3 on theoph, on a 100-subject oral data set of theoph's model
# (bench/data/oral100.csv) and on theoph copied ten times, each against
# nlme's warm fit of the same data (when R with nlme is installed); the
# quadrature of order 9 and Laplace on theoph, run to convergence (/n 300),
# against the same fits by an earlier build (BEFORE=dir with its
# TARVEX7-theoph; without one the row has no peer); data input of 1,200,000
# rows against 2.4 s (500,000 rows/s). Every time is the median of five
# runs, and every fit must end converged (ReturnCode 1 to 3): a fit stopped
# by its iteration limit would time another amount of work.
#
# nlme fits by maximum likelihood (method "ML", as TARVEX7's -2LL) from the
# same initial values as TARVEX7: the model's own, read from the report of a
# "/n 0" run (the fixed effects, and omega over the residual variance, the
# relative form nlme starts its random effects from; nlme profiles the
# residual variance out). Its warm fit is timed: R and nlme already loaded,
# one fit run first untimed. A second nlme figure, in rows of their own,
# times the fit from nlme's self-starting values, which it computes inside
# the timed call.
#
# Besides the readable table, each figure is printed once as a line
#   row|figure, unit|TARVEX7|peer|peer's figure|ratio|goal
# which bench/readme_table.sh gathers into the README's table.
#
# Usage: bash bench/speed_table.sh [build_dir]     (default: build; the
# targets TARVEX7-theoph and, for the input row, input_bench, built with
# -DTARVEX_BUILD_BENCH=ON)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
exe="$build/TARVEX7-theoph"
model="$root/tests/models/theoph"
runs=5
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7-theoph first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/bench/helpers.sh"

# The data sets: theoph, oral100, theoph ten times (subject k of copy c is
# 100 c + k).
mkdir "$work/theoph" "$work/oral100" "$work/theoph10"
cp "$model/cols.txt" "$model/data.csv" "$work/theoph/"
cp "$model/cols.txt" "$work/oral100/"
cp "$root/bench/data/oral100.csv" "$work/oral100/data.csv"
cp "$model/cols.txt" "$work/theoph10/"
awk -F', ' 'NR == FNR && /^#/ { print; next } NR == FNR { rows[++n] = $0; next }
  END { for (c = 1; c <= 10; ++c) for (i = 1; i <= n; ++i) {
          split(rows[i], f, ", "); line = (100 * c + f[1])
          for (k = 2; k in f; ++k) line = line ", " f[k]
          print line } }' "$model/data.csv" > "$work/theoph10/data.csv"

# Median wall time of `runs` fits of one TARVEX7 executable; prints
# "seconds -2LL" (the -2LL of the last run, from its report out.txt). Fails
# unless that fit converged.
fit_time() {  # exe set arguments...
  fexe=$1 set=$2
  shift 2
  dir="$work/run.$$"
  rm -rf "$dir" && mkdir "$dir"
  times=""
  i=0
  while [ $i -lt $runs ]; do
    t=$(cd "$dir" && run_seconds log.txt "$fexe" "$@" "$work/$set/cols.txt" "$work/$set/data.csv" out.txt) || true
    times="$times $t"
    i=$((i + 1))
  done
  ll=$(awk '/^LogLikelihood =/ { v = sprintf("%.4f", -2 * $3) } END { print v }' "$dir/out.txt" 2> /dev/null || true)
  if [ -z "$ll" ]; then
    echo "the fit did not finish: $fexe $* ($set)" >&2
    tail -20 "$dir/log.txt" >&2
    exit 1
  fi
  code=$(awk '/^ReturnCode =/ { print $3 }' "$dir/out.txt")
  case $code in
    1 | 2 | 3) ;;
    *)
      echo "the fit did not converge (ReturnCode $code): $fexe $* ($set)" >&2
      exit 1
      ;;
  esac
  echo "$(echo "$times" | tr ' ' '\n' | grep . | median) $ll"
}

# The model's initial values, from the report of an evaluation-only run:
# "lKe lKa lCl sigma omega_Ka omega_Cl".
initial_values() {
  dir="$work/initial"
  rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && "$exe" /n 0 "$work/theoph/cols.txt" "$work/theoph/data.csv" out.txt > log.txt 2>&1) ||
    { echo "the evaluation-only run failed" >&2; tail -5 "$dir/log.txt" >&2; exit 1; }
  awk '/^\ttheta\[/ { th[++n] = $3 }
       /^omega5 / { om = 1; next }
       om && NF == 1 { d[1] = $1 }
       om && NF == 2 { d[2] = $2; om = 0 }
       END { if (n == 4 && d[1] > 0 && d[2] > 0) print th[1], th[2], th[3], th[4], d[1], d[2] }' "$dir/out.txt"
}

# Medians of five warm nlme fits (one fit first, untimed), from the same
# initial values and from nlme's self-start, with their -2LL: "seconds -2LL
# seconds -2LL"; "- - - -" without R and nlme.
have_nlme=no
if command -v Rscript > /dev/null 2>&1 && Rscript -e 'library(nlme)' > /dev/null 2>&1; then
  have_nlme=yes
fi
nlme_time() {  # set lKe lKa lCl sigma omega_Ka omega_Cl
  [ "$have_nlme" = yes ] || { echo "- - - -"; return; }
  Rscript - "$root/bench/data/oral100.csv" "$runs" "$@" <<'EOF' 2> /dev/null || echo "- - - -"
suppressMessages(library(nlme))
a <- commandArgs(TRUE); runs <- as.integer(a[2]); set <- a[3]
v <- as.numeric(a[4:9])
d <- as.data.frame(Theoph)
if (set == "oral100") {
  x <- read.csv(a[1], comment.char = "#", header = FALSE, na.strings = ".",
                col.names = c("Subject", "Time", "Dose", "conc", "MDV"), strip.white = TRUE)
  x$Dose <- ave(x$Dose, x$Subject, FUN = function(v) v[1])
  d <- x
} else if (set == "theoph10") {
  d <- do.call(rbind, lapply(1:10, function(c) {
    y <- d; y$Subject <- 100 * c + as.integer(as.character(y$Subject)); y }))
}
d <- groupedData(conc ~ Time | Subject, data = d)
# TARVEX7's start: the fixed effects, and omega relative to sigma^2.
same <- function() nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), data = d,
                        fixed = lKe + lKa + lCl ~ 1,
                        random = pdDiag(diag(v[5:6] / v[4]^2), form = lKa + lCl ~ 1),
                        start = c(lKe = v[1], lKa = v[2], lCl = v[3]), method = "ML")
self <- function() nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), data = d,
                        fixed = lKe + lKa + lCl ~ 1, random = pdDiag(lKa + lCl ~ 1),
                        method = "ML")
warm <- function(fit1) {
  fit <- fit1()
  t <- sapply(seq_len(runs), function(i) system.time(fit <- fit1())[["elapsed"]])
  sprintf("%.4f %.4f", median(t), -2 * as.numeric(logLik(fit)))
}
cat(warm(same), warm(self), "\n")
EOF
}


start=$(initial_values)
[ -n "$start" ] || { echo "no initial values in the report of the evaluation-only run" >&2; exit 1; }
set -- $start
echo "medians of $runs runs; TARVEX7 whole process, nlme's fit call warm (ML)"
echo "initial values of both: lKe $1, lKa $2, lCl $3, sigma $4, omega diagonal $5 $6"
for set in theoph oral100 theoph10; do
  set -- $(fit_time "$exe" "$set" /m 3)
  [ $# -eq 2 ] || exit 1
  ours=$1 ll=$2
  set -- $(nlme_time "$set" $start)
  case $set in
    theoph) name="theoph, method 3, s" ;;
    oral100) name="100 subjects (oral100), method 3, s" ;;
    theoph10) name="theoph ten times, method 3, s" ;;
  esac
  add_row "$name" "$ours" "nlme warm fit, same start" "$1" "ratio <= 2"
  add_row "$name" "$ours" "nlme warm fit, self-start" "$3" "-"
  echo "    -2LL TARVEX7 $ll, nlme $2 (same start), $4 (self-start)"
done

before=${BEFORE:+$(cd "$BEFORE" && pwd)}
for fig in agq9 laplace; do
  case $fig in
    agq9) args="/m 5 /xnorderagq 9 /n 300"; name="theoph, quadrature 9 (method 5), s"; goal="ratio <= 0.25" ;;
    laplace) args="/m 5 /xfocehess 0 /n 300"; name="theoph, Laplace (method 5), s"; goal="-" ;;
  esac
  set -- $(fit_time "$exe" theoph $args)
  [ $# -eq 2 ] || exit 1
  ours=$1 ll=$2
  if [ -n "$before" ] && [ -x "$before/TARVEX7-theoph" ]; then
    set -- $(fit_time "$before/TARVEX7-theoph" theoph $args)
    [ $# -eq 2 ] || exit 1
    add_row "$name" "$ours" "earlier build" "$1" "$goal"
    echo "    -2LL $ll, earlier build $2"
  else
    add_row "$name" "$ours" "no earlier build given" "-" "$goal"
    echo "    -2LL $ll"
  fi
done

if [ -x "$build/bench/input_bench" ]; then
  # Processor seconds of reading and encoding (input_bench's median column).
  out=$("$build/bench/input_bench" 300000 1200000)
  echo "$out" | sed 's/^/    /'
  secs=$(echo "$out" | awk '$1 == 1200000 { print $4 }')
  add_row "input, 1,200,000 rows, processor s" "$secs" "500,000 rows/s" "2.4" "ratio <= 1"
else
  echo "no $build/bench/input_bench (configure with -DTARVEX_BUILD_BENCH=ON): no input row"
fi

echo "$rows" | grep '^row|'
