#!/bin/bash
# Installs what is missing, builds, and runs an estimation of the bundled
# example in a scratch directory, then shows its report.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh || exit 1
root=$(pwd)
run=$root/build/example-run
rm -rf "$run"; mkdir -p "$run"; cd "$run"
"$root/build/TARVEX7" "$root/examples/cols.txt" "$root/examples/data.csv" out.txt
status=$?
if [ -f out.txt ]; then cat out.txt; fi
echo "TARVEX7 exit status: $status"
exit $status
