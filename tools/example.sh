#!/bin/bash
# Installs what is missing, builds, and runs an estimation of the bundled
# example (examples/cols.txt, examples/data.csv) in a scratch directory, then
# shows its report. A subsystem that is not built yet stops the run with a
# message naming it; this script then says plainly that no result was
# computed and exits with the run's status.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh || exit 1
root=$(pwd)
run=$root/build/example-run
rm -rf "$run"; mkdir -p "$run"; cd "$run"
echo "Running: TARVEX7 examples/cols.txt examples/data.csv out.txt (in $run)"
"$root/build/TARVEX7" "$root/examples/cols.txt" "$root/examples/data.csv" out.txt \
  2> >(tee stderr.txt >&2)
status=$?
wait
if [ "$status" -eq 0 ] && [ -s out.txt ]; then
  cat out.txt
elif grep -q "is not available in this build" stderr.txt 2>/dev/null; then
  echo
  echo "The example ran as far as this build goes: the step named above is not"
  echo "built yet. No estimation result was computed, so no report is shown."
else
  echo
  echo "The run ended with status $status; no report was written."
fi
echo "TARVEX7 exit status: $status"
exit "$status"
