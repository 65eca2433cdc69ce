#!/bin/bash
# Runs every numeric option and every record of the engine flag files
# ("tarvexflags.asc", "zudodflags.asc") at 0, -1 and 2147483647 (the largest
# int) under methods 1, 3, 5 and 7 on docs/examples/quickstart, and looks for
# runs that no user should meet:
#   crash     the process ended by a signal (status 128 or more);
#   timeout   the run outlived its time limit (TIMEOUT seconds), a value to
#             look at: it is killed, which is not counted as a crash;
#   unnamed   the standard error stream says "something went wrong" (the
#             catch-all message that names nothing);
#   silent    a "said ..." case ran (status 0) without a warning;
#   sanitizer a report of AddressSanitizer, LeakSanitizer or UBSan (for a
#             build made with -fsanitize=address,undefined).
# Every other run either ran (status 0) or was refused with a message
# (status 1). The options are those of the table of docs/options.md,
# "Option values" (every numeric option the program takes). A flag-file case
# writes the records before the one under test at harmless values, the one
# under test at the value and gives the option that keeps the record's value
# in force at engine start (a record whose setting no option set is replaced
# by its default there). An option case gives /xmcpem 0 before the option,
# which marks the run as started from a front end: the options then stay in
# force (ZUDOD reads /xisample only then) and no flag file is read. The runs
# are short: /n 0, and the other records
# and options at their defaults or small values. Beside them, once each
# (label "values ..."), runs given values they cannot honour as written: a
# /fixef bound of magnitude 1e10, flag-file records without their options,
# more PCWRES simulations than the engine runs, columns the data lack (of
# mdv(), reset(), carry(), ss(), addl() and their blocks, sscol(),
# ssoffcol(), iicol(), addlcol(), id() of the main and of a /d2 dataset, and
# the /d3 pair's statements), a covariate the model lacks, a NUL byte in an
# engine flag file, an "@" flag file, /fixef cells and names, and the /d3
# pair's files, predictive-check options whose text holds no number, a
# second id(), time(), date(), mdv(), reset(), sscol(), ssoffcol() or iicol()
# statement (another, and the same again), a carry() row filter, a /d3
# statement that cannot be read, /d3 statements without param(), a /d3
# map() of no fixed effect, an option that is none holding a control
# character, a data file whose names line names a column twice (one
# the column definitions read, and one they do not), an empty file name for
# every option that takes a file and for each file name of the command line
# (and an empty "@"), a fixed effect on two /fixef lines and a /fixef header
# naming a column twice, the /d3 pair's keys and map()s tied to nothing,
# repeated map() keys, statements, records and header columns, /pcpi and
# /pcpe lists with letters, text that is no number and elements without a
# number, 2147483648 (and -2147483649) in every record of both engine flag
# files, and control characters in file names and option values.
# And, once each (label "said ..."), the list options with stray text that
# their grammar does not read as written (';' or a blank between /simvar
# names, an empty element, a decimal comma, a letter among numbers, "#" and
# other characters no name may hold, text after a list's end), a "#" comment
# in an "@" flag file, an option given twice, /pcseed 0 and /boot 0: each of
# these must be refused or warned, and one that runs without a "Warning" or
# an "Error" line is a finding ("silent"). tests/driver/ListOptionGrammarTest
# puts every stray at every place of every list option.
#
# A sanitizer build for it (nothing more is needed: LeakSanitizer comes with
# AddressSanitizer, and UBSan's reports go to the standard error stream):
#   f="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined"
#   cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#     -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$f" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$f" \
#     -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined
#   cmake --build build-san --target TARVEX7
#   bash bench/option_sweep.sh build-san
# Method 7 runs about a minute a case there (SUBJECTS=2 shortens it).
#
# Usage: bash bench/option_sweep.sh [build_dir]   (default: build; its
#   TARVEX7 is run). JOBS runs at a time (default 3), METHODS the methods
#   (default "1 3 5 7"), VALUES the values (default "0 -1 2147483647"),
#   TIMEOUT seconds per run (default 600), ONLY=word runs only the cases
#   whose label holds the word, REVERSE=1 runs them last first, SUBJECTS=n
#   fits only the example's first n subjects (a shorter run: a sanitizer
#   build's method 7 takes minutes on all six), RESULTS=file keeps every
#   run's line
#   (label|outcome|status|error lines). Prints each finding, then one line per
#   method and the count of runs, ran, refused and findings; exits 1 when
#   there is a finding.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe=$build/TARVEX7
[ -x "$exe" ] || { echo "no $exe" >&2; exit 2; }
jobs=${JOBS:-3}
methods=(${METHODS:-1 3 5 7})
values=(${VALUES:-0 -1 2147483647})
limit=${TIMEOUT:-600}
example=$root/docs/examples/quickstart
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example's data, or the rows of its first SUBJECTS subjects.
data=$work/data.csv
awk -v n="${SUBJECTS:-0}" -F', *' '/^#/ || n == 0 { print; next }
  !($1 in seen) { seen[$1] = ++count } seen[$1] <= n { print }' "$example/data.csv" > "$data"

# The numeric options: the first column of the table under "## Option
# values" in docs/options.md.
options=$(awk '/^## Option values/ { on = 1; next } /^## / { on = 0 }
  on && /^\| `/ { split($0, c, "|"); print c[2] }' "$root/docs/options.md" |
  grep -o '`/[A-Za-z0-9]*`' | tr -d '`/')
[ -n "$options" ] || { echo "no options found in docs/options.md" >&2; exit 2; }

# The records of "tarvexflags.asc": harmless values, one record a line
# (records 6 and 7 hold two values), and per record the option that keeps
# its value in force.
tarvex_records=("0" "0" "1" "1" "0" "1 13" "1 7" "0.002" "1" "0.01" "0" "1" "0")
tarvex_option=("/xnp 0" "/xrestart 0" "/xnorderagq 1" "/xfocehess 1" "" \
  "/xblmeth 1 /xblndig 13" "/xlameth 1 /xlandig 7" "/xbltol 0.002" "" "/xlatol 0.01" \
  "/xpcwresnrep 0" "" "")
# The records of "zudodflags.asc", one integer each (record 1: 60 samples
# per subject, to keep the runs short).
zudod_records=(60 0 0 0 0 10 1 0 0 0 0)

# The cases, one a line: label|words of the command line|flag file|records,
# and for a case that needs a second file, |file|records once more. In the
# words, "" stands for an empty word, escapes such as \x07 for their bytes,
# and the words after :: take the place of the file names (cols.txt
# data.csv out.txt).
# The cases of the engine flag files' records at value v, one a line: each
# value of each record of "tarvexflags.asc" (the records before it at their
# harmless values, and the option that keeps it in force), each record of
# "zudodflags.asc"; the label begins with prefix, the runs take the words
# of tarvexwords and zudodwords.
flag_record_cases() {  # prefix tarvexwords zudodwords v
  local prefix=$1 tarvexwords=$2 zudodwords=$3 v=$4 r k lines record
  for ((r = 0; r < ${#tarvex_records[@]}; ++r)); do
    set -- ${tarvex_records[r]}
    for ((k = 1; k <= $#; ++k)); do
      lines=("${tarvex_records[@]:0:r}")
      record=("$@")
      record[k - 1]=$v
      lines+=("${record[*]}")
      echo "$prefix tarvexflags.asc record $((r + 1)) value $k = $v|$tarvexwords ${tarvex_option[r]}|tarvexflags.asc|$(IFS=';'; echo "${lines[*]}")"
    done
  done
  for ((r = 0; r < ${#zudod_records[@]}; ++r)); do
    lines=("${zudod_records[@]:0:r}" "$v")
    echo "$prefix zudodflags.asc record $((r + 1)) = $v|$zudodwords|zudodflags.asc|$(IFS=';'; echo "${lines[*]}")"
  done
}
cases=$work/cases
: > "$cases"
for m in "${methods[@]}"; do
  for v in "${values[@]}"; do
    for o in $options; do
      echo "m$m /$o $v|/m $m /n 0 /xmcpem 0 /$o $v||" >> "$cases"
    done
    flag_record_cases "m$m" "/m $m /n 0" "/m $m /n 0" "$v" >> "$cases"
  done
done
# Values the run cannot honour as written, once each (label "values ..."):
# each is refused or said, and none may leak, overflow or misbehave on the
# way. A record's "\0" is a NUL byte in the file.
cols_with() { echo "id(ID);time(TIME);dose(Aa = AMT);covr(WT = WT);obs(CObs = CONC);$1"; }
pred="/predn 2 /predname CObs; /pcpi 50;"
cat >> "$cases" <<EOF
values /fixef bound of magnitude 1e10|/m 3 /n 0 /fixef f.csv|f.csv|## Param, low, init, high;tvKm, 1e10, 150,;tvV, , 40, -2e10
values tarvexflags.asc records without their options|/m 5 /n 0|tarvexflags.asc|2;1;3;0;0;2 12;3 5;0.5;4;0.2;7
values /xpcwresnrep beyond 1001|/m 4 /n 0 /xpcwresnrep 5000||
values nrep_pcwres beyond 1001|/m 4 /n 0 /xpcwresnrep 1|tarvexflags.asc|0;0;1;1;0;1 13;1 7;0.002;1;0.01;5000
values mdv() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "mdv(MDVX)")
values reset() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "reset(RSTX, 1)")
values carry() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "carry(RACE)")
values covariate the model lacks|/m 3 /n 0|cols.txt|$(cols_with "covr(HT = WT)")
values ss() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "ss(SSX, 100 bolus(Aa) 12 dt)")
values column of an ss() block the data lack|/m 3 /n 0|cols.txt|$(cols_with "ss(AMT, AMT bolus(Aa) IIX dt)")
values addl() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "addl(ADDLX, 12 dt 100 bolus(Aa))")
values sscol() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "sscol(SSX)")
values ssoffcol() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "sscol(AMT);ssoffcol(OFFX)")
values iicol() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "iicol(IIX)")
values addlcol() column the data lack|/m 3 /n 0|cols.txt|$(cols_with "addlcol(ADDLX)")
values outer id column the data lack|/m 3 /n 0|cols.txt|id(STUDY, ID);time(TIME);dose(Aa = AMT);covr(WT = WT);obs(CObs = CONC)
values /d2 id column the data lack|/m 3 /n 0 /d2 d2.txt data.csv|d2.txt|id(SUBJ);time(TIME);dose(Aa = AMT)
values /d3 column the data lack|/m 3 /n 0 /d3 d3.txt data.csv|d3.txt|param(ID) init(INITX) map(tvV = 1)
values NUL in the /d3 column definitions|/m 3 /n 0 /d3 d3.txt data.csv|d3.txt|param(ID) init(AMT)\\0 map(tvV = 1)
values NUL in /d3 data cells and keys|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) map(tvV = p)|d3.csv|## K, I;p, 4\\0x;p\\0y, 5
values NUL in /fixef cells and names|/m 3 /n 0 /fixef f.csv|f.csv|## Param, low, init, high;tvV, 1\\0junk, 40, 500;tvKa\\0x, , 3,;## hi\\0gh
values NUL in an @ flag file|@f.flg|f.flg|/n 0 /m\\00004
values NUL in zudodflags.asc|/m 1 /n 0|zudodflags.asc|60\\0abc
values NUL after a record of tarvexflags.asc|/m 3 /n 0|tarvexflags.asc|1 \\0
values /predcenters without a number|$pred /predcenters abc||
values /predboundaries without a number|$pred /predboundaries abc||
values /predbin without a number|$pred /predbin predboundaries;||
values /ycat without a number|$pred /ycat abc;||
values /bql neither 1 nor 0|$pred /bql yes;||
values second id() statement|/m 3 /n 0|cols.txt|$(cols_with "id(WT, ID)")
values second time() statement|/m 3 /n 0|cols.txt|$(cols_with "time(AMT)")
values second date() statement|/m 3 /n 0|cols.txt|$(cols_with "date(TIME);date(TIME, dmy)")
values second mdv() statement|/m 3 /n 0|cols.txt|$(cols_with "mdv(AMT);mdv(WT)")
values second reset() statement|/m 3 /n 0|cols.txt|$(cols_with "reset(AMT, 1);reset(AMT, 2)")
values second sscol() statement|/m 3 /n 0|cols.txt|$(cols_with "sscol(AMT) sscol(WT)")
values second ssoffcol() statement|/m 3 /n 0|cols.txt|$(cols_with "ssoffcol(AMT) ssoffcol(WT)")
values second iicol() statement|/m 3 /n 0|cols.txt|$(cols_with "iicol(AMT) iicol(WT)")
values repeated id() and time() statements|/m 3 /n 0|cols.txt|$(cols_with "id( ID );time(TIME)")
values carry() row filter|/m 3 /n 0|cols.txt|$(cols_with 'carry(WT (ID = "1"))')
values /d3 statement that cannot be read|/m 3 /n 0 /d3 d3.txt data.csv|d3.txt|param(ID) init(AMT);parm(ID) map(tvV = 1)
values /d3 statements without param()|/m 3 /n 0 /d3 d3.txt data.csv|d3.txt|init(AMT) map(tvV = 1)
values /d3 map() of no fixed effect|/m 3 /n 0 /d3 d3.txt data.csv|d3.txt|param(ID) init(AMT) map(tvVol = 1) map(CEps = 2)
values option with a control character|@f.flg|f.flg|/n 0 /m\x04 4
values column the statements read named twice|/m 3 /n 0|data.csv|## ID, TIME, AMT, WT, CONC, CONC;1, 0, 4000, 70, ., 1;1, 1, ., 70, 50, 60
values column no statement reads named twice|/m 3 /n 0|data.csv|## ID, TIME, AMT, WT, CONC, X, X;1, 0, 4000, 70, ., a, b;1, 1, ., 70, 50, c, d
values empty /fixef after a first one|/m 3 /n 0 /fixef f.csv /fixef ""|f.csv|## Param, init;tvV, 40
values empty /d1 pair|/m 3 /n 0 /d1 "" ""||
values empty /d2 data file|/m 3 /n 0 /d2 cols.txt ""||
values empty /d3 column definitions|/m 3 /n 0 /d3 "" data.csv||
values empty /d4 pair|/m 3 /n 0 /d4 "" ""||
values empty coldefs_file|/m 3 /n 0 :: "" data.csv||
values empty data_file|/m 3 /n 0 :: cols.txt ""||
values empty output_file|/m 3 /n 0 :: cols.txt data.csv ""||
values empty splus_output_file|/m 3 /n 0 :: cols.txt data.csv out.txt ""||
values empty output_file after /d1|/m 3 /n 0 /d1 cols.txt data.csv :: ""||
values empty flag file name|/m 3 /n 0 @||
values /fixef line of a fixed effect set before|/m 3 /n 0 /fixef f.csv|f.csv|## Param, low, init, high;tvV, 1, 50, 500;tvKm, 10, 150,;tvV, , 40,;tvV, 2, 40, 600
values /fixef header naming a column twice|/m 3 /n 0 /fixef f.csv|f.csv|## Param, init, low, init;tvV, 50, 1, 40
values /fixef second header line|/m 3 /n 0 /fixef f.csv|f.csv|## Param, low, init, high;tvV, 1, 50, 500;## Param, low, init, high;tvKm, 10, 150,
values /d3 key of no map() naming a fixed effect|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) map(tvKm = km)|d3.csv|## K, I;km, 150;tvV, 40;p9, 3
values /d3 map() whose key no record carries|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) map(tvKm = km) map(tvV = v)|d3.csv|## K, I;km, 150
values /d3 map() repeating a key|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) map(tvKm = km) map(tvV = km) map(tvKm = km)|d3.csv|## K, I;km, 150
values /d3 second statement of another column|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) init(J) map(tvKm = km)|d3.csv|## K, I, J;km, 150, 160
values /d3 same statement again|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) param(K) map(tvKm = km)|d3.csv|## K, I;km, 150
values /d3 fixed effect on two records|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) map(tvKm = km) map(tvKm = k2)|d3.csv|## K, I;km, 150;k2, 160;km, 170
values /d3 header naming a column twice|/m 3 /n 0 /d3 d3.txt d3.csv|d3.txt|param(K) init(I) map(tvKm = km)|d3.csv|## K, I, I;km, 150, 160
values /pcpi with a letter|$pred /pcpi 5-5O-95;||
values /pcpi without a number|$pred /pcpi abc;||
values /pcpi element without a number before another|$pred /pcpi -;5-95;||
values /pcpi text that is no number|$pred /pcpi 5-.-95;5.5.5;||
values /pcpe without a number|$pred /pcpe x;||
values /pcpe with a letter|$pred /pcpe 5-9x5;||
values control character in the /fixef name|/m 3 /n 0 /fixef in\x1b[31mits.csv||
values control character in the /d3 names|/m 3 /n 0 /d3 c\x07.txt d\x07.csv||
values control character in coldefs_file|/m 3 /n 0 :: c\x07.txt data.csv||
values control character in data_file|/m 3 /n 0 :: cols.txt d\x07.csv||
values control character in the report name|/m 3 /n 0 :: cols.txt data.csv /nonexistent\x07/o.txt||
values control character in a flag file name|/m 3 /n 0 @f\x07.flg||
values control character in /predname|/predn 2 /predname CObs\x07;||
values control character in /predx|/predn 2 /predname CObs; /predx t\x07;||
values control character in /pcpi|$pred /pcpi 5\x01-95;||
EOF
# Stray text in the list options, which is refused or warned; "\x20" is a
# blank within a word.
pc="/predn 2 /predname CObs;"
sim="/simn 2 /simmax 24"
set -f  # a value is no pattern
while IFS='|' read -r option values; do
  for v in $values; do
    echo "said $option $v|$pc $option $v||" >> "$cases"
  done
done <<'LISTS'
/pcpi|2,5-50-97,5; 5-95;;50; 5-5O-95; 5-.-95; abc; ;50; 5-95#x;;
/pcpe|2,5-97,5; ;5-95; 5-9x5; 5-95;;-;
/bql|1;;1; yes; 1#; 1;7
/ycat|0,5\x201,5; 2\x204x; 2\x204 2\x204;1;x
/predbin|predkmeans7; predcenters\x201,2#4; predkmeans predcenters\x201;2;
/predcenters|1,,2 1;2 1,2#4 x 1,2\x204
/predboundaries|2\x206\x2012 2,6\x20#\x20h ,2
/predname|CObs;; CObs CObs7; CObs;Zq
/predx|t;Zq tq; TAD
/pstrat|WT,SEX [WT\x20#SEX] [WT;SEX] [WT\x20SEX]7 WT;
LISTS
for v in 'C;Ke' 'C,,Ke' 'C\x20Ke' 1C 'C,Ke,' 'C#,Ke' 'C,Ke2,5' '""'; do
  echo "said /simvar $v|$sim /simvar $v||" >> "$cases"
done
for v in 3x4 0_5,7 '0;5' 0#5 0_5_Zq 1.5; do
  echo "said /xe $v|/m 3 /n 0 /xe $v||" >> "$cases"
done
set +f
cat >> "$cases" <<EOF
said flag file with a comment|@f.flg|f.flg|/m 3;/n 0  # no iterations
said flag file with a comment after its file names|@f.flg ::|f.flg|/n 0;cols.txt data.csv # x
said option of a flag file given again|@f.flg /n 0|f.flg|/m 3 /n 100
said option given twice|/m 3 /n 1 /n 0||
said /fixef given twice|/m 3 /n 0 /fixef f.csv /fixef g.csv|f.csv|## Param, init;tvV, 40|g.csv|## Param, init;tvV, 50
said /pcseed 0|$pc /pcseed 0||
said /pcseed below 0|$pc /pcseed -64||
said /boot 0|/m 4 /n 0 /boot 0||
said /bstrat with a control character|/m 4 /n 0 /bstrat 2\x01||
EOF
# An empty name for every option that takes a file.
for o in out_file splus_dump fixef modeltext predout simout plotin plotinascii plotout; do
  echo "values empty /$o|/m 3 /n 0 /$o \"\"||" >> "$cases"
done
# A whole number beyond an int in each record of the engine flag files: out
# of the record's range, as any other value beyond it.
for v in 2147483648 -2147483649; do
  flag_record_cases values "/m 3 /n 0" "/m 1 /n 0" "$v" >> "$cases"
done
if [ -n "${ONLY:-}" ]; then
  grep -F -- "$ONLY" "$cases" > "$cases.only"
  mv "$cases.only" "$cases"
fi
# REVERSE=1 runs the cases last first (a second sweep beside a first one
# meets it in the middle: their result files together hold every case).
if [ -n "${REVERSE:-}" ]; then
  tac "$cases" > "$cases.reversed"
  mv "$cases.reversed" "$cases"
fi

# One case: a fresh folder with the example, the flag file when there is
# one; prints "label|outcome|status|what the standard error stream says".
run_case() {
  local line=$1 label words file records file2 records2 dir status err outcome
  IFS='|' read -r label words file records file2 records2 <<< "$line"
  # Never run outside a folder of its own (the work folder may be gone).
  dir=$(mktemp -d "$work/run.XXXXXX") || return 1
  cp "$example/cols.txt" "$data" "$dir/"
  [ -n "$file" ] && printf '%b\n' "${records//;/\\n}" > "$dir/$file"
  [ -n "$file2" ] && printf '%b\n' "${records2//;/\\n}" > "$dir/$file2"
  # The words: "" an empty one, escapes their bytes, and those after :: the
  # file names in place of the example's.
  local -a argv=() names=(cols.txt data.csv out.txt)
  local w named=
  set -f  # a word is no pattern
  for w in $words; do
    if [ "$w" = "::" ]; then named=1; names=(); continue; fi
    [ "$w" = '""' ] && w=
    w=$(printf '%b' "$w")
    if [ -n "$named" ]; then names+=("$w"); else argv+=("$w"); fi
  done
  set +f
  local began=$SECONDS
  (cd "$dir" && timeout -k 10 "$limit" \
    "$exe" "${argv[@]}" "${names[@]}" > stdout.txt 2> stderr.txt)
  status=$?
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$dir/stderr.txt"; then
    outcome=sanitizer
  elif [ $((SECONDS - began)) -ge "$limit" ]; then
    outcome=timeout
  elif [ "$status" -ge 128 ]; then
    outcome=crash
  elif grep -q 'something went wrong' "$dir/stderr.txt"; then
    outcome=unnamed
  elif [ "$status" -eq 0 ] && [ "${label#said }" != "$label" ] &&
       ! grep -qE '^(Warning|Error)' "$dir/stderr.txt"; then
    outcome=silent
  elif [ "$status" -eq 0 ]; then
    outcome=ran
  elif [ "$status" -eq 1 ]; then
    outcome=refused
  else
    outcome=status
  fi
  err=$(grep -E 'Error|ERROR|runtime error|went wrong' "$dir/stderr.txt" | head -n 2 | tr '\n|' '  ')
  echo "$label|$outcome|$status|$err"
  rm -rf "$dir"
}
export -f run_case
export work example data exe limit

start=$SECONDS
results=$work/results
tr '\n' '\0' < "$cases" | xargs -0 -P "$jobs" -I{} bash -c 'run_case "$1"' _ {} > "$results"

awk -F'|' '$2 != "ran" && $2 != "refused" { printf "%-9s %-52s status %s: %s\n", $2, $1, $3, $4 }' "$results"
awk -F'|' '{ split($1, w, " "); m = w[1]; n[m]++; c[m, $2]++; n["all"]++; c["all", $2]++ }
  END {
    printf "%-6s %6s %6s %8s %6s %8s %8s %10s %7s %7s\n", "method", "runs", "ran", "refused",
           "crash", "timeout", "unnamed", "sanitizer", "status", "silent"
    for (m in n) if (m != "all") rowsof[m] = 1
    for (m in rowsof) line(m)
    line("all")
  }
  function line(m) {
    printf "%-6s %6d %6d %8d %6d %8d %8d %10d %7d %7d\n", m, n[m], c[m, "ran"], c[m, "refused"],
           c[m, "crash"], c[m, "timeout"], c[m, "unnamed"], c[m, "sanitizer"], c[m, "status"],
           c[m, "silent"]
  }' "$results"
[ -n "${RESULTS:-}" ] && cp "$results" "$RESULTS"
echo "$(wc -l < "$results") runs in $((SECONDS - start)) s ($exe)"
! awk -F'|' '$2 != "ran" && $2 != "refused" { bad = 1 } END { exit !bad }' "$results"
