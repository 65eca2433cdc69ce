#!/bin/sh
# What a stop request (stop.txt) costs on a large study: the bundled model
# (two compartments, Michaelis-Menten elimination, four random effects)
# simulated here for each study size, every method 1-8 fitted with a large
# /n, and stop.txt created
#   - "5s":    5 s after the start (inside the start-up on a large study),
#   - "iter":  once progress.txt holds the first iteration (in the next),
#   - "final": SAEM (7, 8) once its final likelihood pass has begun,
# each waited for at most MAXWAIT s (default 900; "not reached" otherwise).
# For each stop the table gives the processor seconds of the process from
# the touch to its end (read from /proc while it runs, to 0.1 s), the wall
# seconds, the return code, where the notice said the stop was seen, the
# report's -LL and the sum of the dump's LLTable (the two agree, or both are
# "not computed" after a start-up stop).
# Usage: sh bench/stop_latency.sh [build_dir] [methods] [sizes] [phases]
# (defaults: build, "1 2 3 4 5 6 7 8", "600 3000", "5s iter final").
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
methods=${2:-"1 2 3 4 5 6 7 8"}
sizes=${3:-"600 3000"}
phases=${4:-"5s iter final"}
maxwait=${MAXWAIT:-900}
exe="$build/TARVEX7"
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7 first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/helpers.sh"

# The study: log-normal Vmax, V, Km and Ka (30 %), K12 0.5, K21 0.3;
# odd subjects 4000 mg at 0 h, even ones 2000 mg at 0 h and 12 h; ten
# samples to 24 h with a combined additive (0.5) and proportional (30 %)
# error. Integrated by fourth-order Runge-Kutta in steps of 0.01 h; the
# draws come from a Park-Miller generator computed exactly in doubles, so
# every awk writes the same file.
simulate() {  # subjects folder
  mkdir -p "$2"
  cp "$root/docs/examples/quickstart/cols.txt" "$2/"
  awk -v nsub="$1" "$park_miller_awk"'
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
    for (id = 1; id <= nsub; ++id) {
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
  }' > "$2/data.csv"
}


# Processor seconds (user + system) of a running process; empty once it ended.
cpu() { awk '{ printf "%.2f", ($14 + $15) / 100 }' "/proc/$1/stat" 2>/dev/null || true; }

# Waits until the phase's moment (or the process ended, or MAXWAIT): 0 when
# it came.
wait_for() {  # phase pid dir
  t=0
  while kill -0 "$2" 2>/dev/null; do
    case $1 in
      5s) [ "$t" -ge 50 ] && return 0 ;;
      iter) grep -q '^(Iteration' "$3/progress.txt" 2>/dev/null && return 0 ;;
      final) grep -q 'computing log likelihood' "$3/log.txt" 2>/dev/null && return 0 ;;
    esac
    [ "$t" -ge $((maxwait * 10)) ] && return 1
    sleep 0.1
    t=$((t + 1))
  done
  return 1
}

printf '%-6s %-6s %-6s %8s %8s %5s  %-28s %14s %14s\n' subj method stop "cpu,s" "wall,s" code \
  "seen" "-LL report" "-LL LLTable"
for n in $sizes; do
  dir="$work/s$n"
  simulate "$n" "$dir"
  for m in $methods; do
    for ph in $phases; do
      case $ph in final) case $m in 7|8) ;; *) continue ;; esac ;; esac
      rm -f "$dir/stop.txt" "$dir/out.txt" "$dir/dmp.txt" "$dir/progress.txt" "$dir/log.txt"
      it=100; [ "$m" = 7 ] || [ "$m" = 8 ] && it=500
      (cd "$dir" && exec "$exe" /m "$m" /n "$it" cols.txt data.csv out.txt > log.txt 2>&1) &
      pid=$!
      if ! wait_for "$ph" "$pid" "$dir"; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        printf '%-6s %-6s %-6s %8s\n' "$n" "$m" "$ph" "not reached"
        continue
      fi
      c0=$(cpu "$pid"); touch "$dir/stop.txt"; t0=$(now); c1=$c0
      while kill -0 "$pid" 2>/dev/null; do
        c=$(cpu "$pid"); [ -n "$c" ] && c1=$c
        sleep 0.1
      done
      wait "$pid" || true
      t1=$(now)
      code=$(awk -F' = ' '/^ReturnCode/ { print $2 }' "$dir/out.txt" 2>/dev/null)
      ll=$(awk -F' = ' '/^LogLikelihood/ { if ($2 ~ /not computed/) print "not computed"; else printf "%.4f", -$2 }' "$dir/out.txt" 2>/dev/null)
      table=$(awk '/"LL" = c\(/ { s = $0; sub(/.*"LL" = c\(/, "", s); sub(/\).*/, "", s)
                  n = split(s, v, ", "); t = 0; na = 0
                  for (i = 1; i <= n; ++i) { if (v[i] == "NA") na = 1; else t += v[i] }
                  if (na) print "not computed"; else printf "%.4f", -t }' "$dir/dmp.txt" 2>/dev/null)
      seen=$(sed -n 's/^Stop request seen \([^:]*\):.*/\1/p' "$dir/log.txt" | head -1)
      printf '%-6s %-6s %-6s %8.1f %8.1f %5s  %-28s %14s %14s\n' "$n" "$m" "$ph" \
        "$(echo "$c1 - $c0" | bc -l)" "$(echo "$t1 - $t0" | bc -l)" "$code" "${seen:--}" \
        "${ll:--}" "${table:--}"
    done
  done
done
