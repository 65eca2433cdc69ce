#!/bin/sh
# The input warnings of a run and the error that ends every process alike,
# said once in an MPI job of three processes: by the first process, in the
# words of a run started without a launcher; the other processes say
# nothing on their standard error stream.
# Usage: sh warnings_once.sh executable fixture-folder mpi_job.sh work-folder
set -u
exe=$1 fixture=$2 job=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cp "$fixture"/* "$work"/ && cd "$work" || exit 1
fail() { echo "FAILED: $*"; exit 1; }
fit="/m 3 /n 0 /fixef fixef.csv cols.txt data.csv out.txt"

# One process without a launcher: every warning.
"$exe" $fit > one.out 2> one.err || fail "the run of one process ended with $?"
grep '^Warning' one.err > one.warnings
cat one.warnings
test "$(wc -l < one.warnings)" -ge 8 || fail "too few warnings from one process"

# Three processes: the same warnings, from the first process alone.
sh "$job" 3 log 120 "$exe" $fit > job.txt 2>&1 || fail "the job of three processes ended with $?"
grep '^Warning' log.0.err | cmp - one.warnings || fail "the first process's warnings differ"
for rank in 1 2; do
  ! grep -q 'Warning\|Error' log.$rank.err || fail "process $rank: $(cat log.$rank.err)"
done

# The error that ends every process: said once, by the first.
sh "$job" 3 error 120 "$exe" /m 3 /n 0 cols_dose2.txt data.csv out.txt > job.txt 2>&1
status=$?
test $status -eq 1 || fail "the failing job ended with $status"
test "$(cat error.*.err | grep -c '^Error: Model Exception: Subject "1": the model has no second dose point')" -eq 1 ||
  fail "the error is not said once: $(cat error.*.err)"
grep -q '^Error: Model Exception' error.0.err || fail "the first process did not say the error"
echo "warnings and the error said once"
