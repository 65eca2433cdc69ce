#!/bin/bash
# What the end probe costs from sound starts, one build against another:
# every reference model fitted from its own start by method 3, method 5 by
# FOCE-ELS, the Laplace approximation and adaptive quadrature (9 nodes for
# one random effect, 5 for two, 3 for three), and method 6, to convergence
# (/n 300). A model with a likelihood of its own has no FOCE-ELS or method 3
# row, and none of method 6 (which fits Gaussian residuals).
#
# For each fit and build: the objective's evaluations (methods 3 and 5: the
# passes over every subject's random effects, one "Elsobj=" or "-2LL=" line
# each; method 6: the calls of its pooled objective, counted by valgrind's
# callgrind), the processor time of the whole process (user + system; the
# median of RUNS runs, the builds' runs interleaved; method 6's, whose fits
# take milliseconds, is not timed), the ReturnCode and -LL. Each row gives
# the new build's figures against the base build's, and the table ends with
# the median and the largest ratio of each kind, over every fit and per
# method.
#
#   model  fit  | RC -LL (base)  RC -LL (new)  d-LL | evals | ratio | CPU s | ratio
#
# Usage: bash bench/end_probe_cost.sh BASE_BUILD NEW_BUILD [model ...]
#   (builds holding TARVEX7-<model> for each model; default models: every
#   reference model). RUNS timed runs per build and fit (default 3); FITS
#   limits the fits to the kinds listed (e.g. FITS="3 6").
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
base=$(cd "$1" && pwd) || exit 2
new=$(cd "$2" && pwd) || exit 2
shift 2
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(phenobarb theoph theoph3 theophfrozen pkpd oralwt sleepstudy
                                   indometh theophbql orthodont cbpp grouseticks ordinal ttefrail)
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/helpers.sh"

declare -A etas=([phenobarb]=2 [theoph]=2 [theoph3]=2 [theophfrozen]=2 [pkpd]=3 [oralwt]=3
                 [sleepstudy]=2 [indometh]=2 [theophbql]=2 [orthodont]=2 [cbpp]=1
                 [grouseticks]=1 [ordinal]=1 [ttefrail]=1)
declare -A ownlikelihood=([cbpp]=1 [grouseticks]=1 [ordinal]=1 [ttefrail]=1)
declare -A nodes=([1]=9 [2]=5 [3]=3)
command -v valgrind > /dev/null || echo "no valgrind: method 6 is left out" >&2

for model in "${models[@]}"; do
  [ -n "${etas[$model]:-}" ] || { echo "no fits listed for the model $model" >&2; exit 2; }
  for b in "$base" "$new"; do
    [ -x "$b/TARVEX7-$model" ] || { echo "no $b/TARVEX7-$model: build it first" >&2; exit 2; }
  done
  n=${nodes[${etas[$model]}]}
  if [ -z "${ownlikelihood[$model]:-}" ]; then
    echo "$model|3|/m 3"
    echo "$model|FOCE-ELS|/m 5"
  fi
  echo "$model|Laplace|/m 5 /xfocehess 0"
  echo "$model|AGQ-$n|/m 5 /xfocehess 0 /xnorderagq $n"
  [ -z "${ownlikelihood[$model]:-}" ] && command -v valgrind > /dev/null && echo "$model|6|/m 6"
done | awk -F'|' -v fits=" ${FITS:-} " 'fits ~ /^ *$/ || index(fits, " " $2 " ") ||
  ($2 ~ /^AGQ/ && index(fits, " AGQ "))' > "$work/fits"

# One fit in a fresh folder: prints "cpu_seconds RC -LL evaluations".
fit() {  # build model label arguments...
  local b=$1 m=$2 label=$3
  shift 3
  local dir t cpu evals
  dir=$(mktemp -d "$work/fit.XXXXXX")
  local files=("$root/tests/models/$m/cols.txt" "$root/tests/models/$m/data.csv" out.txt)
  if [ "$label" = 6 ]; then
    (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=cg.out "$b/TARVEX7-$m" "$@" \
      /n 300 "${files[@]}" > log.txt 2>&1)
    # The calls of the pooled objective (fcnthetampi, its optimiser's, and
    # fcntheta1_, the engine's own) over every call site.
    evals=$(awk '
      function idof(s, i, j) { i = index(s, "("); j = index(s, ")"); return substr(s, i + 1, j - i - 1) }
      /^c?fn=\(/ { id = idof($0); r = substr($0, index($0, ")") + 1); sub(/^ /, "", r); if (r != "") name[id] = r }
      /^cfn=\(/ { cur = idof($0); next }
      /^calls=/ { split(substr($0, 7), c, " "); calls[cur] += c[1] }
      END { for (i in calls) if (name[i] ~ /^(fcnthetampi|fcntheta1_)\(/) s += calls[i]; print s + 0 }
    ' "$dir/cg.out")
    cpu=-
  else
    local TIMEFORMAT='%3U %3S'
    t=$(cd "$dir" && { time "$b/TARVEX7-$m" "$@" /n 300 "${files[@]}" > log.txt 2>&1; } 2>&1 |
        tail -1)
    evals=$(grep -c -E 'Elsobj=|^ -2LL=' "$dir/log.txt")
    cpu=$(awk -v t="$t" 'BEGIN { split(t, c, " "); printf "%.3f", c[1] + c[2] }')
  fi
  rc=$(awk '/^ReturnCode/ { print $3; exit }' "$dir/out.txt" 2> /dev/null)
  ll=$(awk '/^LogLikelihood/ { printf "%.5f", -$3; exit }' "$dir/out.txt" 2> /dev/null)
  echo "$cpu ${rc:--} ${ll:-nan} $evals"
  rm -rf "$dir"
}

# Runs, interleaved: round r runs every fit once with each build, the build
# that goes first alternating from round to round (method 6 once: its count
# does not vary).
i=0
while IFS='|' read -r model label args; do
  i=$((i + 1))
  rounds=$runs
  [ "$label" = 6 ] && rounds=1
  for r in $(seq 1 "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then order="base new"; else order="new base"; fi
    for which in $order; do
      if [ "$which" = base ]; then b=$base; else b=$new; fi
      # shellcheck disable=SC2086
      fit "$b" "$model" "$label" $args >> "$work/$which.$i"
    done
  done
done < "$work/fits"

printf '%-12s %-8s | %2s %11s %2s %11s %9s | %5s %5s %5s | %7s %7s %5s\n' \
  model fit RC "-LL base" RC "-LL new" d-LL evals "" ratio "CPU s" "" ratio
i=0
: > "$work/ratios"
while IFS='|' read -r model label args; do
  i=$((i + 1))
  tb=$(awk '{ print $1 }' "$work/base.$i" | grep -v '^-$' | median)
  tn=$(awk '{ print $1 }' "$work/new.$i" | grep -v '^-$' | median)
  read -r _ rcb llb evb < <(tail -1 "$work/base.$i")
  read -r _ rcn lln evn < <(tail -1 "$work/new.$i")
  dll=$(awk -v a="$lln" -v b="$llb" 'BEGIN { if (a == "nan" || b == "nan") print "-"; else printf "%.1e", a - b }')
  re=$(ratio "$evn" "$evb")
  rt=$( [ "$label" = 6 ] && echo - || ratio "$tn" "$tb")
  printf '%-12s %-8s | %2s %11s %2s %11s %9s | %5s %5s %5s | %7s %7s %5s\n' \
    "$model" "$label" "$rcb" "$llb" "$rcn" "$lln" "$dll" "$evb" "$evn" "$re" \
    "${tb:--}" "${tn:--}" "$rt"
  kind=$label
  [[ $label == AGQ-* ]] && kind=AGQ
  echo "$kind $re $rt" >> "$work/ratios"
done < "$work/fits"
summary() {  # what column
  awk -v k="$2" '$k != "-" { print $k }' "$work/ratios.$3" > "$work/r"
  [ -s "$work/r" ] || return 0
  printf '%-28s %s ratio new/base over %2d fits: median %s, largest %s\n' "$3" "$1" \
    "$(wc -l < "$work/r")" "$(median < "$work/r")" "$(sort -g "$work/r" | tail -1)"
}
cp "$work/ratios" "$work/ratios.every fit"
for kind in 3 FOCE-ELS Laplace AGQ 6; do
  awk -v k="$kind" '$1 == k' "$work/ratios" > "$work/ratios.$kind"
done
awk '$1 == "FOCE-ELS" || $1 == "Laplace" || $1 == "AGQ"' "$work/ratios" > "$work/ratios.5 (all three)"
for set in "every fit" 3 "5 (all three)" FOCE-ELS Laplace AGQ 6; do
  summary evaluations 2 "$set"
  summary CPU 3 "$set"
done
