#!/bin/bash
# Installs what is missing, builds TARVEX7 alone, and fits the bundled example
# (examples/cols.txt, examples/data.csv) with the default method and standard
# errors (/xstderr 1) in a scratch directory; shows its report (out.txt) and
# the estimates beside the true values of the simulation (examples/truth.txt),
# and exits with the run's status.
#   bash tools/example.sh           JOBS=4 bash tools/example.sh
# JOBS sets the number of parallel compile jobs (default: the number of cores).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/tools/build.sh" TARVEX7 || exit 1
run=$build/example-run
rm -rf "$run"; mkdir -p "$run"; cd "$run" || exit 1
echo "Running: TARVEX7 /xstderr 1 examples/cols.txt examples/data.csv out.txt (in $run)"
start=$SECONDS
"$build/TARVEX7" /xstderr 1 "$root/examples/cols.txt" "$root/examples/data.csv" out.txt \
  > console.txt 2> >(tee stderr.txt >&2)
status=$?
wait
echo "The run took $((SECONDS - start)) s."
if [ -s out.txt ]; then
  echo
  echo "Report of the fit ($run/out.txt; the engine's iterations are in tarvex7engine.log):"
  # Up to the subjects' random effects and residuals, which follow in the file.
  awk '!rest && /^ *id[1-5] = / { rest = NR }
       !rest { print }
       END { if (rest) printf "... then the subjects%s random effects and the residuals: %d more lines in out.txt\n", "\047", NR - rest + 1 }' out.txt
  echo
  echo "Estimates beside the true values of the simulation (examples/truth.txt):"
  awk -f "$root/tools/estimates-vs-truth.awk" "$root/examples/truth.txt" out.txt
else
  echo
  echo "The run ended with status $status; no report was written (console: $run/console.txt)."
fi
echo "TARVEX7 exit status: $status"
exit "$status"
