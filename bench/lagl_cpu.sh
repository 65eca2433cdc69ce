#!/bin/bash
# Method 5's cost from sound starts, one build against another: every
# reference model whose tests run method 5, fitted from its own start by
# FOCE-ELS (/m 5), the Laplace approximation (/xfocehess 0) and adaptive
# quadrature (/xnorderagq: 9 nodes for one random effect, 5 for two, 3 for
# three), to convergence (/n 300). A model with a likelihood of its own has
# no FOCE-ELS row (method 5 fits it by the Laplace approximation).
#
# For each fit and build: the processor time of the whole process (user +
# system; the median of RUNS runs, the two builds' runs interleaved so that a
# change in the machine's load falls on both alike), the objective's
# evaluations, the ReturnCode and -LL; with CALLGRIND=1 also the instructions
# the process executes (valgrind's callgrind, one run per build: a count that
# a busy machine does not disturb, but some 70 times slower). Each row gives
# the new build's figures against the base build's, and the table ends with
# the median and the largest ratio of each kind.
#
#   model  fit  | RC -LL (base)  RC -LL (new)  d-LL | evals | CPU s | ratio | Ir | ratio
#
# d-LL is the new -LL minus the base's (negative: the new build ends lower).
#
# A model given as model@file fits that model to the data file given (a data
# set of one's own in the model's columns, e.g. one of tests/models/theoph's
# sim.py): theoph@/tmp/th22.csv.
#
# Usage: bash bench/lagl_cpu.sh BASE_BUILD NEW_BUILD [model ...]
#   (builds holding TARVEX7-<model> for each model; default models: all those
#   below). RUNS timed runs per build and fit (default 5); CALLGRIND=1 adds the
#   instruction counts, JOBS of those at a time (default 3), for the fits
#   whose base build took at most CALLGRIND_MAX processor seconds (default:
#   every fit; callgrind takes some 70 times as long); FITS limits the
#   fits to the kinds listed (e.g. FITS="FOCE-ELS AGQ").
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
base=$(cd "$1" && pwd) || exit 2
new=$(cd "$2" && pwd) || exit 2
shift 2
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(phenobarb theoph pkpd oralwt sleepstudy indometh theophbql
                                   cbpp grouseticks ordinal ttefrail)
runs=${RUNS:-5}
jobs=${JOBS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/helpers.sh"

# The number of random effects of each model, for its quadrature's nodes;
# the models with a likelihood of their own.
declare -A etas=([phenobarb]=2 [theoph]=2 [pkpd]=3 [oralwt]=3 [sleepstudy]=2 [indometh]=2
                 [theophbql]=2 [cbpp]=1 [grouseticks]=1 [ordinal]=1 [ttefrail]=1)
declare -A ownlikelihood=([cbpp]=1 [grouseticks]=1 [ordinal]=1 [ttefrail]=1)
declare -A nodes=([1]=9 [2]=5 [3]=3)

# A model's executable's name and its data file: model@file fits the model
# to the file.
model_data() {  # model -> "name|data"
  local m=${1%%@*} data=$root/tests/models/${1%%@*}/data.csv
  [ "$1" != "${1#*@}" ] && data=${1#*@}
  echo "$m|$data"
}

# Each model known, its data there and its executables built (checked
# outside the pipe below, whose loop runs in a subshell that an exit leaves
# alone).
for model in "${models[@]}"; do
  m=${model%%@*}
  [ -n "${etas[$m]:-}" ] || { echo "no fits listed for the model $m" >&2; exit 2; }
  [ "$model" = "$m" ] || [ -f "${model#*@}" ] || { echo "no data file ${model#*@}" >&2; exit 2; }
  for b in "$base" "$new"; do
    [ -x "$b/TARVEX7-$m" ] || { echo "no $b/TARVEX7-$m: build it first" >&2; exit 2; }
  done
done

# The fit list: model|label|arguments.
for model in "${models[@]}"; do
  m=${model%%@*}
  n=${nodes[${etas[$m]}]}
  [ -n "${ownlikelihood[$m]:-}" ] || echo "$model|FOCE-ELS|/m 5"
  echo "$model|Laplace|/m 5 /xfocehess 0"
  echo "$model|AGQ-$n|/m 5 /xfocehess 0 /xnorderagq $n"
done | awk -F'|' -v fits=" ${FITS:-} " 'fits ~ /^ *$/ || index(fits, " " $2 " ") ||
  ($2 ~ /^AGQ/ && index(fits, " AGQ "))' > "$work/fits"

# One fit in a fresh folder: prints "cpu_seconds RC -LL evaluations" (the
# processor time of the process alone, from bash's time).
fit() {  # build model arguments...
  local b=$1 m data
  IFS='|' read -r m data <<< "$(model_data "$2")"
  shift 2
  local dir
  dir=$(mktemp -d "$work/fit.XXXXXX")
  local TIMEFORMAT='%3U %3S'
  local t
  t=$(cd "$dir" && { time "$b/TARVEX7-$m" "$@" /n 300 "$root/tests/models/$m/cols.txt" \
    "$data" out.txt > log.txt 2>&1; } 2>&1 | tail -1)
  awk -v t="$t" '
    /TOTLAPLACE =/ { ll = sprintf("%.7f", -$3) }
    /Elsobj=|^ -2LL=/ { ++evals }
    END { split(t, c, " "); printf "%.3f %s %d\n", c[1] + c[2], ll == "" ? "nan" : ll, evals }' \
    "$dir/log.txt" > "$dir/figures"
  rc=$(awk '/^ReturnCode/ { print $3; exit }' "$dir/out.txt" 2> /dev/null)
  awk -v rc="${rc:--}" '{ print $1, rc, $2, $3 }' "$dir/figures"
  rm -rf "$dir"
}

# The instructions of one fit under callgrind.
instructions() {  # build model arguments...
  local b=$1 m data
  IFS='|' read -r m data <<< "$(model_data "$2")"
  shift 2
  local dir
  dir=$(mktemp -d "$work/cg.XXXXXX")
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=cg.out "$b/TARVEX7-$m" "$@" \
    /n 300 "$root/tests/models/$m/cols.txt" "$data" out.txt \
    > log.txt 2>&1)
  awk '/^summary:/ { print $2 }' "$dir/cg.out" 2> /dev/null
  rm -rf "$dir"
}
export -f instructions model_data
export work root

# Timed runs, interleaved: round r runs every fit once with each build, the
# build that goes first alternating from round to round.
i=0
while IFS='|' read -r model label args; do
  i=$((i + 1))
  for r in $(seq 1 "$runs"); do
    if [ $((r % 2)) -eq 1 ]; then order="base new"; else order="new base"; fi
    for which in $order; do
      if [ "$which" = base ]; then b=$base; else b=$new; fi
      # shellcheck disable=SC2086
      echo "$(fit "$b" "$model" $args)" >> "$work/$which.$i"
    done
  done
done < "$work/fits"

if [ "${CALLGRIND:-0}" = 1 ]; then
  i=0
  while IFS='|' read -r model label args; do
    i=$((i + 1))
    t=$(awk '{ print $1 }' "$work/base.$i" | median)
    awk -v t="$t" -v m="${CALLGRIND_MAX:-}" 'BEGIN { exit !(m == "" || t <= m) }' || continue
    printf '%s|%s|%s|%s\n' "$i" base "$model" "$args" "$i" new "$model" "$args"
  done < "$work/fits" | tr '\n' '\0' |
    xargs -0 -P "$jobs" -I{} bash -c '
      IFS="|" read -r i which model args <<< "$1"
      if [ "$which" = base ]; then b='"'$base'"'; else b='"'$new'"'; fi
      instructions "$b" "$model" $args > "$work/ir.$which.$i"' _ {}
fi

# The table.
printf '%-11s %-9s | %2s %13s %2s %13s %10s | %5s %5s | %7s %7s %5s | %8s %8s %5s\n' \
  model fit RC "-LL base" RC "-LL new" d-LL evals "" "CPU s" "" ratio "Ir/1e6" "" ratio
i=0
: > "$work/ratios"
while IFS='|' read -r model label args; do
  i=$((i + 1))
  tb=$(awk '{ print $1 }' "$work/base.$i" | median)
  tn=$(awk '{ print $1 }' "$work/new.$i" | median)
  read -r _ rcb llb evb < <(tail -1 "$work/base.$i")
  read -r _ rcn lln evn < <(tail -1 "$work/new.$i")
  dll=$(awk -v a="$lln" -v b="$llb" 'BEGIN { if (a == "nan" || b == "nan") print "-"; else printf "%.1e", a - b }')
  rt=$(ratio "$tn" "$tb")
  irb=$(cat "$work/ir.base.$i" 2> /dev/null)
  irn=$(cat "$work/ir.new.$i" 2> /dev/null)
  ri=$(ratio "${irn:-0}" "${irb:-0}")
  shown=${model%%@*}
  [ "$model" = "$shown" ] || shown="$shown@$(basename "${model#*@}")"
  printf '%-11s %-9s | %2s %13s %2s %13s %10s | %5s %5s | %7s %7s %5s | %8s %8s %5s\n' \
    "$shown" "$label" "$rcb" "$llb" "$rcn" "$lln" "$dll" "$evb" "$evn" "$tb" "$tn" "$rt" \
    "$(awk -v v="${irb:-}" 'BEGIN { if (v != "") printf "%.0f", v / 1e6; else print "-" }')" \
    "$(awk -v v="${irn:-}" 'BEGIN { if (v != "") printf "%.0f", v / 1e6; else print "-" }')" "$ri"
  echo "$rt $ri" >> "$work/ratios"
done < "$work/fits"
for k in 1 2; do
  name=$([ $k = 1 ] && echo "CPU" || echo "instructions")
  awk -v k=$k '$k != "-" { print $k }' "$work/ratios" > "$work/r$k"
  [ -s "$work/r$k" ] || continue
  printf '%s ratio new/base over %d fits: median %s, largest %s\n' "$name" \
    "$(wc -l < "$work/r$k")" "$(median < "$work/r$k")" "$(sort -g "$work/r$k" | tail -1)"
done
