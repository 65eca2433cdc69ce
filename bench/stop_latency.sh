#!/bin/bash
# What a stop request (stop.txt) costs on a large study: the bundled design
# (examples/: two compartments, Michaelis-Menten elimination, four random
# effects, a low dose at 0 h and a high one at 48 h, fifteen samples)
# simulated here for each study size, every method 1-8 fitted, and stop.txt
# created
#   - "5s":    once the process has used 5 s of processor time (inside the
#              start-up on a large study; on a busy machine 5 s of wall time
#              can still be the reading of the data),
#   - "iter":  once progress.txt holds the first iteration (in the next),
#   - "se":    once the standard errors have begun (methods 1, 3-6; /n 1
#              /xstderr 1, so that they come after one iteration),
#   - "final": once SAEM's final likelihood pass has begun (7, 8; /n 2),
#   - "end":   once SAEM's final pass has ended ("em omega" on the console;
#              7, 8; /n 80): the check of its end (the single moves and the
#              slope test by the Laplacian objective) follows, when its
#              estimates passed its checks (ReturnCode 1 unstopped),
#   - "np":    once the nonparametric step has begun (/xnp 2 after /n 1;
#              /n 2 for SAEM; not method 6): it evaluates every subject at
#              each of its initial support points, two per subject,
# each waited for at most MAXWAIT s (default 3600, for SAEM on 3,000
# subjects, whose first iteration ends some 1,000 s after its start on an
# eight-processor machine running four fits; "not reached" otherwise).
# For each stop the table gives the processor seconds of the process from
# the touch to its end (read from /proc while it runs, to 0.1 s), the wall
# seconds, the return code, where the notice said the stop was seen, the
# report's -LL and the sum of the dump's LLTable (the two agree, or both are
# "not computed" after a start-up stop or a stopped final pass) and, for
# SAEM stopped in its iterations, the processor seconds its console said the
# final pass would take.
# Usage: bash bench/stop_latency.sh [build_dir] [methods] [sizes] [phases]
# (defaults: build, "1 2 3 4 5 6 7 8", "600 3000", "5s iter se final end np").
# JOBS=k runs k fits at a time (default 1): the processor seconds stay the
# fits' own, the wall seconds grow with the load. DATA=folder fits the
# cols.txt and data.csv of that folder instead (its subject count in the
# table), EXE=path with the executable of its model (default: TARVEX7 of the
# build). DATA=theoph fits the reference model theoph's twelve subjects
# (tests/models/theoph) repeated to each size, numbered on, with the build's
# TARVEX7-theoph: there SAEM's estimates pass their checks by /n 80, so that
# its check of its end runs ("end"; the bundled design takes far longer).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$root/build"}" && pwd)
methods=${2:-"1 2 3 4 5 6 7 8"}
sizes=${3:-"600 3000"}
phases=${4:-"5s iter se final end np"}
maxwait=${MAXWAIT:-3600}
jobs=${JOBS:-1}
model=TARVEX7
[ "${DATA:-}" = theoph ] && model=TARVEX7-theoph
exe=${EXE:-"$build/$model"}
[ -x "$exe" ] || { echo "no $exe: build the target $model first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/helpers.sh"

# The design of examples/simulate_example.R: tvVmax 1000, tvKm 150, tvV 40,
# tvKa 1.2, K12 0.4, K21 0.2, log-normal random effects of variances 0.09
# (Vmax), 0.04 (V), 0.04 (Km), 0.16 (Ka); 1000 or 2000 mg at 0 h (by turns),
# 20000 or 40000 mg at 48 h (by turns of two); samples at 0.5 to 96 h with a
# combined additive (0.5) and proportional (10 %) error, to five significant
# digits; WT 70 exp(0.2 z). Integrated by fourth-order Runge-Kutta in steps
# of 0.05 h; the draws come from a Park-Miller generator computed exactly in
# doubles, so every awk writes the same file.
simulate() {  # subjects folder
  mkdir -p "$2"
  cp "$root/examples/cols.txt" "$2/"
  awk -v nsub="$1" "$park_miller_awk"'
  function rhs(a, b, c, k) { C = b / V
    d[k, 1] = -Ka * a; d[k, 2] = Ka * a - 0.4 * b + 0.2 * c - Vmax * C / (Km + C)
    d[k, 3] = 0.4 * b - 0.2 * c }
  function step(h) {
    rhs(y1, y2, y3, 1)
    rhs(y1 + h / 2 * d[1, 1], y2 + h / 2 * d[1, 2], y3 + h / 2 * d[1, 3], 2)
    rhs(y1 + h / 2 * d[2, 1], y2 + h / 2 * d[2, 2], y3 + h / 2 * d[2, 3], 3)
    rhs(y1 + h * d[3, 1], y2 + h * d[3, 2], y3 + h * d[3, 3], 4)
    y1 += h / 6 * (d[1, 1] + 2 * d[2, 1] + 2 * d[3, 1] + d[4, 1])
    y2 += h / 6 * (d[1, 2] + 2 * d[2, 2] + 2 * d[3, 2] + d[4, 2])
    y3 += h / 6 * (d[1, 3] + 2 * d[2, 3] + 2 * d[3, 3] + d[4, 3]) }
  BEGIN {
    s = 20261217
    n = split("0.5 1 2 4 8 12 24 47.5 49 50 52 56 60 72 96", t, " ")
    print "## ID, TIME, AMT, WT, CONC"; print "#@ , h, mg, kg, mg/L"
    for (id = 1; id <= nsub; ++id) {
      Vmax = 1000 * exp(0.3 * z()); V = 40 * exp(0.2 * z())
      Km = 150 * exp(0.2 * z()); Ka = 1.2 * exp(0.4 * z())
      wt = sprintf("%.1f", 70 * exp(0.2 * z()))
      low = (id - 1) % 2 ? 2000 : 1000; high = int((id - 1) / 2) % 2 ? 40000 : 20000
      y1 = low; y2 = 0; y3 = 0; steps = 0
      printf "%d, 0, %d, %s, .\n", id, low, wt
      for (k = 1; k <= n; ++k) {
        if (t[k] > 48 && steps < 960) {
          while (steps < 960) { step(0.05); ++steps }
          y1 += high; printf "%d, 48, %d, %s, .\n", id, high, wt
        }
        while (steps < t[k] * 20 - 0.5) { step(0.05); ++steps }
        c = y2 / V
        printf "%d, %s, ., %s, %.5g\n", id, t[k], wt, c + sqrt(0.25 + 0.01 * c * c) * z()
      }
    }
  }' > "$2/data.csv"
}

# Processor seconds (user + system) of a running process; empty once it ended.
cpu() { awk '{ printf "%.2f", ($14 + $15) / 100 }' "/proc/$1/stat" 2>/dev/null || true; }

# Waits until the phase's moment (or the process ended, or MAXWAIT): 0 when
# it came.
wait_for() {  # phase pid dir
  local t=0
  while kill -0 "$2" 2>/dev/null; do
    case $1 in
      5s) [ "$(cpu "$2" | awk '{ print ($1 >= 5) }')" = 1 ] && return 0 ;;
      iter) grep -q '^(Iteration' "$3/progress.txt" 2>/dev/null && return 0 ;;
      se) grep -q 'standard error computation\|callinfgs scoretheta' "$3/log.txt" 2>/dev/null &&
            return 0 ;;
      final) grep -q 'computing log likelihood' "$3/log.txt" 2>/dev/null && return 0 ;;
      end) grep -q '^ em omega' "$3/log.txt" 2>/dev/null && return 0 ;;
      np) grep -q 'Starting Nonparametric Engine' "$3/log.txt" 2>/dev/null && return 0 ;;
    esac
    [ "$t" -ge $((maxwait * 10)) ] && return 1
    sleep 0.1
    t=$((t + 1))
  done
  return 1
}

# The -LL of the report and the sum of the dump's LLTable ("not computed"
# for NA).
report_ll() {
  awk -F' = ' '/^LogLikelihood/ { if ($2 ~ /not computed/) print "not computed"; else printf "%.4f", -$2 }' "$1/out.txt" 2>/dev/null
}
table_ll() {
  awk '/"LL" = c\(/ { s = $0; sub(/.*"LL" = c\(/, "", s); sub(/\).*/, "", s)
         n = split(s, v, ", "); t = 0; na = 0
         for (i = 1; i <= n; ++i) { if (v[i] == "NA") na = 1; else t += v[i] }
         if (na) print "not computed"; else printf "%.4f", -t }' "$1/dmp.txt" 2>/dev/null
}

row() { printf '%-6s %-6s %-6s %8s %8s %5s  %-34s %14s %14s %10s\n' "$@"; }

# One fit stopped at one phase: its row of the table.
cell() {  # subjects method phase
  local n=$1 m=$2 ph=$3 dir="$work/c$1-$2-$3" it=100 extra="" pid c0 c1 c t0 t1
  mkdir -p "$dir" && cp "$work/s$n/cols.txt" "$work/s$n/data.csv" "$dir/"
  case $m in 7|8) it=500 ;; esac
  case $ph in
    se) it=1 extra="/xstderr 1" ;; final) it=2 ;; end) it=80 ;; np) it=1 extra="/xnp 2" ;;
  esac
  case $ph.$m in np.7|np.8) it=2 ;; esac
  # The "se", "final", "end" and "np" phases are found in the console's lines, which a
  # redirected console holds back in blocks: line buffering lets the touch
  # come when the line is printed, not when the block fills.
  local buffer=()
  case $ph in se|final|end|np) buffer=(stdbuf -oL) ;; esac
  (cd "$dir" && exec "${buffer[@]}" "$exe" /m "$m" /n "$it" $extra cols.txt data.csv out.txt \
    > log.txt 2>&1) &
  pid=$!
  if ! wait_for "$ph" "$pid" "$dir"; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    row "$n" "$m" "$ph" "-" "-" "-" "not reached" "-" "-" "-"
    return
  fi
  c0=$(cpu "$pid"); touch "$dir/stop.txt"; t0=$(now); c1=$c0
  while kill -0 "$pid" 2>/dev/null; do
    c=$(cpu "$pid"); [ -n "$c" ] && c1=$c
    sleep 0.1
  done
  wait "$pid" || true
  t1=$(now)
  local code ll table seen stated
  code=$(awk -F' = ' '/^ReturnCode/ { print $2 }' "$dir/out.txt" 2>/dev/null)
  ll=$(report_ll "$dir")
  table=$(table_ll "$dir")
  seen=$(sed -n 's/^Stop request seen \([^:]*\):.*/\1/p' "$dir/log.txt" | head -1)
  stated=$(sed -n 's/.* takes about \([0-9]*\) to \([0-9]*\) s of processor time.*/\1-\2/p' \
    "$dir/log.txt" | head -1)
  row "$n" "$m" "$ph" "$(echo "$c1 - $c0" | bc -l | awk '{ printf "%.1f", $1 }')" \
    "$(echo "$t1 - $t0" | bc -l | awk '{ printf "%.1f", $1 }')" "${code:--}" "${seen:--}" \
    "${ll:--}" "${table:--}" "${stated:--}"
  rm -rf "$dir"
}

# theoph's subjects repeated to n subjects, subject k + 12 r as subject k.
repeat_theoph() {  # subjects folder
  mkdir -p "$2"
  cp "$root/tests/models/theoph/cols.txt" "$2/"
  awk -F, -v nsub="$1" '/^#/ { print; next } { row[++n] = $0; id[n] = $1 + 0 }
    END { for (r = 0; 12 * r < nsub; ++r) for (i = 1; i <= n; ++i) if (12 * r + id[i] <= nsub) {
            s = row[i]; sub(/^[^,]*/, 12 * r + id[i], s); print s } }' \
    "$root/tests/models/theoph/data.csv" > "$2/data.csv"
}

if [ "${DATA:-}" = theoph ]; then
  for n in $sizes; do repeat_theoph "$n" "$work/s$n"; done
elif [ -n "${DATA:-}" ]; then
  sizes=$(awk -F, '!/^#/ && NF > 1 && !seen[$1]++ { n++ } END { print n }' "$DATA/data.csv")
  mkdir -p "$work/s$sizes" && cp "$DATA/cols.txt" "$DATA/data.csv" "$work/s$sizes/"
else
  for n in $sizes; do simulate "$n" "$work/s$n"; done
fi
mkdir -p "$work/rows"
k=0
for n in $sizes; do
  for m in $methods; do
    for ph in $phases; do
      case $ph in
        se) case $m in 1|3|4|5|6) ;; *) continue ;; esac ;;
        final|end) case $m in 7|8) ;; *) continue ;; esac ;;
        np) [ "$m" = 6 ] && continue ;;
      esac
      k=$((k + 1))
      while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      cell "$n" "$m" "$ph" > "$work/rows/$(printf %04d $k)" &
    done
  done
done
wait
row subj method stop "cpu,s" "wall,s" code "seen" "-LL report" "-LL LLTable" "stated,s"
cat "$work"/rows/*
