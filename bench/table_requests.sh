#!/bin/bash
# Table and simulation requests as a user writes them, on a model that is no
# model of the repository's tests (bench/models/mm2cov: two compartments,
# Michaelis-Menten elimination, the time-varying covariates WT on V and CRCL
# on Vmax), over data made here (8 subjects, doses at 0 and 12 h, a dose row
# and an observation row at the same time, covariates that change):
# 20 valid requests, each of which must run with status 0 and nothing on the
# standard error stream, and 20 invalid ones, each of which must be refused
# (status 1 with an "Error:" line) or warned of ("Warning:" with status 0).
# Prints one line per request and the counts; the status is 0 when every
# request behaves so.
#
# Usage: bash bench/table_requests.sh [build_dir]   (default: build)
# The model is built first with tools/build-model.sh (TARVEX7-mm2cov).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-"$root/build"}" && cd "${1:-"$root/build"}" && pwd)
BUILD_DIR=$build bash "$root/tools/build-model.sh" "$root/bench/models/mm2cov" > /dev/null
exe="$build/TARVEX7-mm2cov"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Doses of 2000 mg at 0 and 12 h; observations between them; WT and CRCL
# change at 12 h; subject 3 has its 12 h observation on a row of its own
# after the dose row.
awk 'BEGIN {
  print "ID,TIME,AMT,WT,CRCL,CONC"
  split("0.5 1 2 4 8 12.5 14 18 24", obs, " ")
  for (id = 1; id <= 8; ++id) {
    wt = 55 + 4 * id; crcl = 60 + 7 * id
    print id ",0,2000," wt "," crcl ",."
    for (k = 1; k <= 4; ++k) print id "," obs[k] ",.," wt "," crcl "," 20 + id - 3 * k
    print id ",12,2000," wt + 2 "," crcl - 10 ",."
    if (id == 3) print id ",12,.," wt + 2 "," crcl - 10 ",7.25"
    for (k = 5; k <= 9; ++k) print id "," obs[k] ",.," wt + 2 "," crcl - 10 "," 25 + id - 2 * k
  }
}' > data.csv
base='id(ID)
time(TIME)
dose(Aa = AMT)
covr(WT = WT)
covr(CRCL = CRCL)
obs(CObs = CONC)'

fit="/n 0 cols.txt data.csv out.txt"
sim="/simn 4 /simmax 24 cols.txt data.csv"
valid_ok=0 invalid_refused=0 invalid_warned=0 failures=0

# run kind label options statement...: kind is valid or invalid.
run() {
  local kind=$1 label=$2 options=$3 cols=$4
  rm -f -- *.csv.tmp out.txt t.csv s.csv dat3.txt
  printf '%s\n' "$cols" > cols.txt
  local status=0
  # shellcheck disable=SC2086
  "$exe" $options > stdout.txt 2> stderr.txt || status=$?
  local said
  said=$(grep -m1 -E '^(Error|Warning):' stderr.txt || true)
  local verdict
  if [ "$kind" = valid ]; then
    if [ "$status" -eq 0 ] && [ ! -s stderr.txt ]; then
      verdict="ran without a word"
      valid_ok=$((valid_ok + 1))
    else
      verdict="FAULT: status $status, $(head -c 200 stderr.txt | tr '\n' ' ')"
      failures=$((failures + 1))
    fi
  else
    if [ "$status" -eq 1 ] && [ "${said#Error:}" != "$said" ]; then
      verdict="refused: ${said:0:150}"
      invalid_refused=$((invalid_refused + 1))
    elif [ "$status" -eq 0 ] && [ "${said#Warning:}" != "$said" ]; then
      verdict="warned: ${said:0:150}"
      invalid_warned=$((invalid_warned + 1))
    else
      verdict="FAULT: status $status, nothing said"
      failures=$((failures + 1))
    fi
  fi
  printf '%-8s %-4s %s\n' "$kind" "$label" "$verdict"
}

run valid V1 "$fit" "$base
table(file = \"t.csv\", time(0, 1, 2), C)"
run valid V2 "$fit" "$base
table(file = \"t.csv\", time(seq(0, 24, 2)), covr(WT, CRCL), C, Vmax, V)"
run valid V3 "$fit" "$base
table(file = \"t.csv\", obs(CObs), pred(CObs), specvar(IRES, IWRES, Weight, TAD), C)"
run valid V4 "$fit" "$base
table(file = \"t.csv\", dose(Aa), Aa, A1, A2)"
run valid V5 "$fit" "$base
table(file = \"t.csv\", covr(CRCL), Vmax, mode = keep)"
run valid V6 "$fit" "$base
table(file = \"t.csv\", covr(WT), V, mode = first)"
run valid V7 "$fit" "$base
table(file = \"t.csv\", obs(CObs), C, mode = unique)"
run valid V8 "$fit" "$base
table(file = \"t.csv\", time(0, 6, 12), nVmax, tvVmax, Km, Ka)"
run valid V9 "$fit" "$base
table(file = \"t.csv\", time(1), C)
table(file = \"s.csv\", covr(CRCL), Vmax)"
run valid V10 "$fit" "$base
table(file = \"t.csv\", time(1), id, C)"
run valid V11 "$sim" "$base
simtbl(file = \"s.csv\", time(seq(0, 24, 4)), obs(CObs), CObs, C)"
run valid V12 "$sim" "$base
simtbl(file = \"s.csv\", covr(WT, CRCL), dose(Aa), C, mode = keep)"
run valid V13 "$sim" "$base
simtbl(file = \"s.csv\", time(0, 12), specvar(TAD), Vmax, V)"
run valid V14 "$sim /simvar C,V,Vmax,WT,CRCL" "$base"
run valid V15 "/simn 6 /simmax 24 /simvar C /simobs cols.txt data.csv" "$base"
run valid V16 "/simn 2 /simmax 12 /simvar Aa,A1,A2 cols.txt data.csv" "$base"
run valid V17 "$sim" "$base
simtbl(file = \"s.csv\", dose(Aa), obs(CObs), CObs)"
run valid V18 "$fit" "$base
table(file = \"t.csv\", time(0.5), t, CRCL, WT)"
run valid V19 "$sim" "$base
simtbl(file = \"s.csv\", time(seq(0, 48, 12)), C, A1)"
run valid V20 "$fit" "$base
table(file = \"t.csv\", obs(CObs), pred(CObs), C, mode = keep)"

run invalid I1 "$sim /simvar Cp" "$base"
run invalid I2 "$sim /simvar c" "$base"
run invalid I3 "$sim /simvar CObs" "$base"
run invalid I4 "$fit" "$base
table(file = \"t.csv\", time(0, 1), Cc)"
run invalid I5 "$fit" "$base
table(file = \"t.csv\", time(0, 1), CObs)"
run invalid I6 "$fit" "$base
table(file = \"t.csv\", covr(Wt), C)"
run invalid I7 "$fit" "$base
table(file = \"t.csv\", covr(BMI), C)"
run invalid I8 "$fit" "$base
table(file = \"t.csv\", dose(A9), C)"
run invalid I9 "$fit" "$base
table(file = \"t.csv\", obs(Cobs), C)"
run invalid I10 "$fit" "$base
table(file = \"t.csv\", obs(CObs), pred(C))"
run invalid I11 "$sim" "$base
simtbl(file = \"s.csv\", time(0, 1), vmax)"
run invalid I12 "$sim" "$base
simtbl(file = \"s.csv\", obs(C), C)"
run invalid I13 "$fit" "$base
table(file = \"t.csv\", dose(A1), C)"
run invalid I14 "$sim" "$base
simtbl(file = \"s.csv\", dose(A2), C)"
run invalid I15 "$fit" "$base
table(file = \"t.csv\", C, V)"
run invalid I16 "$fit" "id(ID)
dose(Aa = AMT)
covr(WT = WT)
covr(CRCL = CRCL)
obs(CObs = CONC)"
run invalid I17 "$fit" "id(ID)
time(TIME)
dose(Aa = AMT)
covr(CRCL = CRCL)
covr(WT = WT
obs(CObs = CONC)"
run invalid I18 "$fit" "$base
table(file = \"t.csv\", time(1), C, mode = last)"
run invalid I19 "$fit" "$base
table(file = \"t.csv\", obs(CObs), specvar(CWRES), C)"
run invalid I20 "$sim" "$base
simtbl(file = \"s.csv\", time(0, 1), Ka, covr(crcl))"

echo "valid requests that ran without a word: $valid_ok of 20"
echo "invalid requests refused: $invalid_refused, warned: $invalid_warned, of 20"
[ "$failures" -eq 0 ]
