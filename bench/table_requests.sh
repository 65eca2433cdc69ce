#!/bin/bash
# Table and simulation requests as a user writes them, on a model that no
# test of the repository has (made by bench/mm2cov_model.py from Work/'s:
# two compartments, Michaelis-Menten elimination, the time-varying
# covariates WT on V and CRCL on Vmax), over data made here (8 subjects,
# doses at 0 and 12 h, a dose row and an observation row at one time,
# covariates that change): 20 valid requests, each of which must run with
# status 0 and nothing on the standard error stream, and 20 invalid ones,
# each of which must be refused (status 1 with an "Error:" line) or warned of
# ("Warning:" with status 0). Prints one line per request and the counts;
# the status is 0 when every request behaves so.
#
# Usage: bash bench/table_requests.sh [build_dir]   (default: build)
# The model is built first with tools/build-model.sh (TARVEX7-mm2cov).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-"$root/build"}" && cd "${1:-"$root/build"}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/mm2cov_model.py" "$root" "$work/mm2cov"
BUILD_DIR=$build bash "$root/tools/build-model.sh" "$work/mm2cov" > /dev/null
exe="$build/TARVEX7-mm2cov"
cd "$work"

# Doses of 2000 mg at 0 and 12 h; observations between them; WT and CRCL
# change at 12 h; subject 3 has its 12 h observation on a row of its own
# after the dose row.
awk 'BEGIN {
  print "## ID,TIME,AMT,WT,CRCL,CONC"
  split("0.5 1 2 4 8 12.5 14 18 24", obs, " ")
  for (id = 1; id <= 8; ++id) {
    wt = 55 + 4 * id; crcl = 60 + 7 * id
    print id ",0,2000," wt "," crcl ",."
    for (k = 1; k <= 5; ++k) print id "," obs[k] ",.," wt "," crcl "," 20 + id - 3 * k
    print id ",12,2000," wt + 2 "," crcl - 10 ",."
    if (id == 3) print id ",12,.," wt + 2 "," crcl - 10 ",7.25"
    for (k = 6; k <= 9; ++k) print id "," obs[k] ",.," wt + 2 "," crcl - 10 "," 25 + id - 2 * k
  }
}' > data.csv
base='id(ID)
time(TIME)
dose(Aa = AMT)
covr(WT = WT)
covr(CRCL = CRCL)
obs(CObs = CONC)'

# The options of a fit (/n 0: the estimates at the model's initial values)
# and of a simulation, by the case's word.
declare -A options=(
  [fit]="/n 0 cols.txt data.csv out.txt"
  [sim]="/simn 4 /simmax 24 cols.txt data.csv"
)

# One case per block: "== kind label how [more options] [own] [| said]",
# then the statements added to the base column definitions (with "own", the
# whole column definitions); an invalid case's message must hold `said`.
cases='== valid V1 fit
table(file = "t.csv", time(0, 1, 2), C)
== valid V2 fit
table(file = "t.csv", time(seq(0, 24, 2)), covr(WT, CRCL), C, Vmax, V)
== valid V3 fit
table(file = "t.csv", obs(CObs), pred(CObs), specvar(IRES, IWRES, Weight, TAD), C)
== valid V4 fit
table(file = "t.csv", dose(Aa), Aa, A1, A2)
== valid V5 fit
table(file = "t.csv", covr(CRCL), Vmax, mode = keep)
== valid V6 fit
table(file = "t.csv", covr(WT), V, mode = first)
== valid V7 fit
table(file = "t.csv", obs(CObs), C, mode = unique)
== valid V8 fit
table(file = "t.csv", time(0, 6, 12), nVmax, tvVmax, Km, Ka)
== valid V9 fit
table(file = "t.csv", time(1), C)
table(file = "s.csv", covr(CRCL), Vmax)
== valid V10 fit
table(file = "t.csv", time(1), id, C)
== valid V11 sim
simtbl(file = "s.csv", time(seq(0, 24, 4)), obs(CObs), CObs, C)
== valid V12 sim
simtbl(file = "s.csv", covr(WT, CRCL), dose(Aa), C, mode = keep)
== valid V13 sim
simtbl(file = "s.csv", time(0, 12), specvar(TAD), Vmax, V)
== valid V14 sim /simvar C,V,Vmax,WT,CRCL
== valid V15 sim /simvar C /simobs
== valid V16 sim /simvar Aa,A1,A2
== valid V17 sim
simtbl(file = "s.csv", dose(Aa), obs(CObs), CObs)
== valid V18 fit
table(file = "t.csv", time(0.5), t, CRCL, WT)
== valid V19 sim
simtbl(file = "s.csv", time(seq(0, 48, 12)), C, A1)
== valid V20 fit
table(file = "t.csv", obs(CObs), pred(CObs), C, mode = keep)
== invalid I1 sim /simvar Cp | lists Cp, which is no variable
== invalid I2 sim /simvar c | the model has C)
== invalid I3 sim /simvar CObs | CObs is an observed variable
== invalid I4 fit | lists Cc, which is no variable
table(file = "t.csv", time(0, 1), Cc)
== invalid I5 fit | CObs is an observed variable
table(file = "t.csv", time(0, 1), CObs)
== invalid I6 fit | the model has WT
table(file = "t.csv", covr(Wt), C)
== invalid I7 fit | lists covr(BMI), which is no variable
table(file = "t.csv", covr(BMI), C)
== invalid I8 fit | dose(A9) names A9
table(file = "t.csv", dose(A9), C)
== invalid I9 fit | the model has CObs
table(file = "t.csv", obs(Cobs), C)
== invalid I10 fit | pred(C) names C
table(file = "t.csv", obs(CObs), pred(C))
== invalid I11 sim | the model has Vmax)
simtbl(file = "s.csv", time(0, 1), vmax)
== invalid I12 sim | obs(C) names C
simtbl(file = "s.csv", obs(C), C)
== invalid I13 fit | holds only its header line
table(file = "t.csv", dose(A1), C)
== invalid I14 sim | holds only its header line
simtbl(file = "s.csv", dose(A2), C)
== invalid I15 fit | has no row to write
table(file = "t.csv", C, V)
== invalid I16 fit own | has no time(...) statement
id(ID)
dose(Aa = AMT)
covr(WT = WT)
covr(CRCL = CRCL)
obs(CObs = CONC)
== invalid I17 fit own | to close covr(...) before the next statement
id(ID)
time(TIME)
dose(Aa = AMT)
covr(CRCL = CRCL)
covr(WT = WT
obs(CObs = CONC)
== invalid I18 fit | mode values are supported
table(file = "t.csv", time(1), C, mode = last)
== invalid I19 fit | Expected special variable name
table(file = "t.csv", obs(CObs), specvar(CWRES), C)
== invalid I20 sim | the model has CRCL
simtbl(file = "s.csv", time(0, 1), Ka, covr(crcl))
'

valid_ok=0 invalid_refused=0 invalid_warned=0 failures=0

# Runs one case: its kind, label, options (the base options of its word,
# more options before them) and column definitions.
run() {
  local kind=$1 label=$2 opts=$3 cols=$4 expected=$5
  rm -f -- out.txt t.csv s.csv dat3.txt
  printf '%s\n' "$cols" > cols.txt
  local status=0
  # shellcheck disable=SC2086
  "$exe" $opts > stdout.txt 2> stderr.txt || status=$?
  local said verdict
  said=$(grep -m1 -F -- "$expected" stderr.txt || true)
  [ -n "$expected" ] || said=""
  if [ "$kind" = valid ]; then
    if [ "$status" -eq 0 ] && [ ! -s stderr.txt ]; then
      verdict="ran without a word"
      valid_ok=$((valid_ok + 1))
    else
      verdict="FAULT: status $status, $(head -c 200 stderr.txt | tr '\n' ' ')"
      failures=$((failures + 1))
    fi
  elif [ "$status" -eq 1 ] && [ -n "$said" ] && grep -q '^Error:' stderr.txt; then
    verdict="refused: ${said:0:150}"
    invalid_refused=$((invalid_refused + 1))
  elif [ "$status" -eq 0 ] && [ -n "$said" ] && grep -q '^Warning:' stderr.txt; then
    verdict="warned: ${said:0:150}"
    invalid_warned=$((invalid_warned + 1))
  else
    verdict="FAULT: status $status, not said: $expected; $(head -c 200 stderr.txt | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
  printf '%-8s %-4s %s\n' "$kind" "$label" "$verdict"
}

kind="" label="" opts="" own="" cols="" expected=""
flush() {
  [ -n "$kind" ] || return 0
  if [ -n "$own" ]; then
    run "$kind" "$label" "$opts" "$cols" "$expected"
  else
    run "$kind" "$label" "$opts" "$base$cols" "$expected"
  fi
}
while IFS= read -r line; do
  if [ "${line#== }" != "$line" ]; then
    flush
    expected=""
    if [ "${line#* | }" != "$line" ]; then
      expected=${line#* | }
      line=${line%% | *}
    fi
    read -r _ kind label how more <<< "$line"
    own=""
    if [ "${more% own}" != "$more" ] || [ "$more" = own ]; then own=1; more=${more%own}; fi
    opts="$more ${options[$how]}"
    cols=""
  else
    cols="$cols
$line"
  fi
done <<< "$cases"
flush

echo "valid requests that ran without a word: $valid_ok of 20"
echo "invalid requests refused: $invalid_refused, warned: $invalid_warned, of 20"
[ "$failures" -eq 0 ]
