#!/bin/bash
# Installs what is missing, builds, and fits the bundled example
# (examples/cols.txt, examples/data.csv) with the default method in a scratch
# directory, then shows its report (out.txt) and exits with the run's status.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh || exit 1
root=$(pwd)
run=$root/build/example-run
rm -rf "$run"; mkdir -p "$run"; cd "$run"
echo "Running: TARVEX7 examples/cols.txt examples/data.csv out.txt (in $run)"
"$root/build/TARVEX7" "$root/examples/cols.txt" "$root/examples/data.csv" out.txt \
  > console.txt 2> >(tee stderr.txt >&2)
status=$?
wait
if [ -s out.txt ]; then
  echo
  echo "Report of the fit (out.txt; the engine's iterations are in tarvex7engine.log):"
  cat out.txt
else
  echo
  echo "The run ended with status $status; no report was written (console: $run/console.txt)."
fi
echo "TARVEX7 exit status: $status"
exit "$status"
