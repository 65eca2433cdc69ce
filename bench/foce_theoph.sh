#!/bin/sh
# Wall time of a default (method 3) fit of theoph by TARVEX7, process start
# and report included, and, when R with nlme is installed, of nlme's
# maximum-likelihood fit of the same model in the same run; prints both
# times and their ratio (target: at most 2).
#
# Usage: sh bench/foce_theoph.sh [build_dir]     (default: build)
. "$(dirname "$0")/theoph_setup.sh"
runs=5
t0=$(now)
i=0
while [ $i -lt $runs ]; do
  "$exe" /m 3 "$model/cols.txt" "$model/data.csv" out.txt > log.txt 2>&1 || true
  i=$((i + 1))
done
t1=$(now)
grep -q "best FOCELogLike" log.txt || { echo "the fit did not finish:" >&2; tail -20 log.txt >&2; exit 1; }
tarvex=$(echo "($t1 - $t0) / $runs" | bc -l)
minus2ll=$(awk '/best FOCELogLike/ {printf "%.4f", 2 * $4}' log.txt)
printf 'TARVEX7 method 3: %.3f s per fit, -2LL %s\n' "$tarvex" "$minus2ll"

if command -v Rscript > /dev/null 2>&1 && Rscript -e 'library(nlme)' > /dev/null 2>&1; then
  nlme=$(Rscript -e '
    suppressMessages(library(nlme)); runs <- 5
    t <- system.time(for (i in seq_len(runs)) fit <- nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl),
      data = Theoph, fixed = lKe + lKa + lCl ~ 1, random = pdDiag(lKa + lCl ~ 1),
      method = "ML"))[["elapsed"]] / runs
    cat(sprintf("%.6f %.4f\n", t, -2 * as.numeric(logLik(fit))))')
  set -- $nlme
  printf 'nlme fit alone:    %.3f s per fit, -2LL %s\n' "$1" "$2"
  printf 'ratio TARVEX7 / nlme: %.2f\n' "$(echo "$tarvex / $1" | bc -l)"
else
  echo "R with nlme is not installed: no comparison"
fi
