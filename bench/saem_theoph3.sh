#!/bin/sh
# Wall time of a stochastic approximation EM fit (method 8, 300 iterations)
# of the reference model theoph3 against the default conditional fit
# (method 3) of the same data in the same run, process start and report
# included: prints both times, their -2LL and the ratio of the times.
#
# Usage: sh bench/saem_theoph3.sh [build_dir] [iterations]   (default: build, 300)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
iterations=${2:-300}
exe="$build/TARVEX7-theoph3"
model="$root/tests/models/theoph3"
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7-theoph3 first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
fit() {
  t0=$(now)
  "$exe" "$@" "$model/cols.txt" "$model/data.csv" out.txt > log.txt 2>&1 || true
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

focet=$(fit /m 3)
grep -q "best FOCELogLike" log.txt || { echo "the method 3 fit did not finish:" >&2; tail -20 log.txt >&2; exit 1; }
foce2ll=$(awk '/best FOCELogLike/ {printf "%.4f", 2 * $4}' log.txt)
saemt=$(fit /m 8 /n "$iterations")
grep -q "OPT IMP  -LL=" log.txt || { echo "the SAEM fit did not finish:" >&2; tail -20 log.txt >&2; exit 1; }
saem2ll=$(awk '/OPT IMP  -LL=/ {printf "%.4f", 2 * $4}' log.txt)
printf 'method 3 (FOCE):            %8.3f s, -2LL %s\n' "$focet" "$foce2ll"
printf 'method 8 (SAEM, /n %s): %8.3f s, -2LL %s\n' "$iterations" "$saemt" "$saem2ll"
printf 'ratio SAEM / FOCE:          %8.2f\n' "$(echo "$saemt / $focet" | bc -l)"
