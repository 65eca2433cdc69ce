#!/bin/sh
# What a stop request (stop.txt) costs and keeps on a study large enough
# that one iteration takes more than 10 s: 1,000 subjects of the bundled
# model (two compartments, Michaelis-Menten elimination, four random
# effects), simulated here. For each method the fit is started with a large
# /n, stop.txt is created a given number of seconds later (inside its first
# long iteration or its first pass), and the script prints
#   - the seconds from the file's creation to the end of the process,
#   - the return code and -LL of the report against the -LL at the start
#     (an evaluation-only run) and the iterations progress.txt holds,
#   - whether the report's -LL is that of a point the fit reached (below
#     the start once it has moved).
# Usage: sh bench/stop_latency.sh [build_dir] [methods]   (default: build,
# "3 4 5 6 1 2 8"; the target TARVEX7). DELAY_<m>=s changes the seconds
# before the stop of method m. Run it on a quiet machine: the seconds are
# wall time.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
methods=${2:-"3 4 5 6 1 2 8"}
exe="$build/TARVEX7"
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7 first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/helpers.sh"

# 1,000 subjects: log-normal Vmax, V, Km and Ka (30 %), K12 0.5, K21 0.3;
# odd subjects 4000 mg at 0 h, even ones 2000 mg at 0 h and 12 h; ten
# samples to 24 h with a combined additive (0.5) and proportional (30 %)
# error. Integrated by fourth-order Runge-Kutta in steps of 0.01 h; the
# draws come from a Park-Miller generator computed exactly in doubles, so
# every awk writes the same file.
cp "$root/docs/examples/quickstart/cols.txt" "$work/"
awk "$park_miller_awk"'
  function rhs(a, b, c, k) { C = b / V
    d[k, 1] = -Ka * a; d[k, 2] = Ka * a - 0.5 * b + 0.3 * c - Vmax * C / (Km + C)
    d[k, 3] = 0.5 * b - 0.3 * c }
  function step(h) {
    rhs(y1, y2, y3, 1)
    rhs(y1 + h / 2 * d[1, 1], y2 + h / 2 * d[1, 2], y3 + h / 2 * d[1, 3], 2)
    rhs(y1 + h / 2 * d[2, 1], y2 + h / 2 * d[2, 2], y3 + h / 2 * d[2, 3], 3)
    rhs(y1 + h * d[3, 1], y2 + h * d[3, 2], y3 + h * d[3, 3], 4)
    y1 += h / 6 * (d[1, 1] + 2 * d[2, 1] + 2 * d[3, 1] + d[4, 1])
    y2 += h / 6 * (d[1, 2] + 2 * d[2, 2] + 2 * d[3, 2] + d[4, 2])
    y3 += h / 6 * (d[1, 3] + 2 * d[2, 3] + 2 * d[3, 3] + d[4, 3]) }
  BEGIN {
    s = 20261216; n = split("0.25 0.5 1 2 3 4 6 8 12 24", t, " ")
    print "## ID, TIME, AMT, WT, CONC"; print "#@ , h, mg, kg, mg/L"
    for (id = 1; id <= 1000; ++id) {
      wt = sprintf("%.1f", 50 + 50 * u())
      Vmax = 5000 * exp(0.3 * z()); V = 55 * exp(0.3 * z())
      Km = 3000 * exp(0.3 * z()); Ka = 1.5 * exp(0.3 * z())
      bid = id % 2 == 0; dose = bid ? 2000 : 4000
      y1 = dose; y2 = 0; y3 = 0; now = 0
      printf "%d, 0, %d, %s, .\n", id, dose, wt
      for (k = 1; k <= n; ++k) {
        while (now < t[k] - 1e-9) {
          if (bid && now > 11.9999 && now < 12.0001) { y1 += dose; printf "%d, 12, %d, %s, .\n", id, dose, wt; bid = 2 }
          step(0.01); now = int(now * 100 + 1.5) / 100
        }
        c = y2 / V
        printf "%d, %s, ., %s, %.4f\n", id, t[k], wt, c + sqrt(0.25 + 0.09 * c * c) * z()
      }
    }
  }' > "$work/data.csv"

# -LL at the start (the evaluation of method m at the initial estimates).
start_ll() {  # method
  (cd "$work" && "$exe" /m "$1" /n 0 cols.txt data.csv out0.txt > log0.txt 2>&1) || true
  awk -F' = ' '/^LogLikelihood/ { printf "%.2f", -$2 }' "$work/out0.txt"
}

printf '%-7s %8s %10s %6s %12s %12s %11s\n' method "delay,s" "stop,s" code "-LL start" "-LL kept" iterations
for m in $methods; do
  eval delay=\${DELAY_$m:-30}
  n=100; [ "$m" = 8 ] && n=500
  ll0=$(start_ll "$m")
  rm -f "$work/stop.txt" "$work/out.txt" "$work/progress.txt"
  (cd "$work" && exec "$exe" /m "$m" /n "$n" cols.txt data.csv out.txt > log.txt 2>&1) &
  pid=$!
  sleep "$delay"
  touch "$work/stop.txt"
  t0=$(now)
  wait $pid || true
  t1=$(now)
  rm -f "$work/stop.txt"
  code=$(awk -F' = ' '/^ReturnCode/ { print $2 }' "$work/out.txt")
  ll=$(awk -F' = ' '/^LogLikelihood/ { printf "%.2f", -$2 }' "$work/out.txt")
  its=$(grep -c '^(Iteration' "$work/progress.txt" || true)
  printf '%-7s %8s %10.1f %6s %12s %12s %11s\n' "$m" "$delay" "$(echo "$t1 - $t0" | bc -l)" \
    "$code" "$ll0" "$ll" "$its"
done
