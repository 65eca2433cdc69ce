#!/bin/sh
# Wall-clock time of a ZUDOD fit (method 1, 1000 samples per subject) of
# theoph against the default method 3's fit of the same data in the same run,
# process start and report included: prints both times, their ratio, and the
# ZUDOD time per subject-sample (its time over iterations x subjects x
# samples; every sample is one evaluation of the subject's model). The heap
# allocations of the sample loop (the integration, fgintegrate) are counted
# by is_bench_theoph: 0 once its work arrays are sized.
#
# Usage: sh bench/zudod_theoph.sh [build_dir]     (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe="$build/TARVEX7-theoph"
model="$root/tests/models/theoph"
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7-theoph first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
now() { date +%s.%N; }
t0=$(now)
"$exe" /m 3 "$model/cols.txt" "$model/data.csv" out.txt > foce.txt 2>&1 || true
t1=$(now)
"$exe" /m 1 /n 150 /xisample 1000 /xmcpem 0 "$model/cols.txt" "$model/data.csv" out.txt \
  > zudod.txt 2>&1 || true
t2=$(now)
grep -q "best FOCELogLike" foce.txt || { echo "the method 3 fit did not finish" >&2; exit 1; }
grep -q "Normal exit from ZUDOD engine" zudod.txt || {
  echo "the ZUDOD fit did not finish:" >&2; tail -20 zudod.txt >&2; exit 1; }
foce=$(echo "$t1 - $t0" | bc -l)
zudod=$(echo "$t2 - $t1" | bc -l)
iterations=$(wc -l < histLL.asc)
samples=$(awk '/importance sample size Nsamp=/ {print $NF}' tarvex7engine.log)
printf 'method 3: %.3f s, -2LL %s\n' "$foce" "$(awk '/best FOCELogLike/ {printf "%.4f", 2 * $4}' foce.txt)"
printf 'method 1: %.3f s, -2LL %s, %d iterations of 12 subjects x %d samples\n' "$zudod" \
  "$(awk '/refloglike=/ {printf "%.4f", 2 * $2}' zudod.txt)" "$iterations" "$samples"
printf 'ratio method 1 / method 3: %.1f\n' "$(echo "$zudod / $foce" | bc -l)"
printf 'method 1 time per subject-sample: %.3f us\n' \
  "$(echo "1000000 * $zudod / ($iterations * 12 * $samples)" | bc -l)"
