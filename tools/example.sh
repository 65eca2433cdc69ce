#!/bin/bash
# Installs what is missing, builds, and runs an estimation of the bundled
# example (examples/cols.txt, examples/data.csv) in a scratch directory, then
# shows its report (out.txt). Outputs that this build does not have yet are
# named by the run on the standard error stream and end it with status 1;
# this script then says which part of the results was written and exits with
# the run's status.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh || exit 1
root=$(pwd)
run=$root/build/example-run
rm -rf "$run"; mkdir -p "$run"; cd "$run"
# Method 100, the built-in sampler, until the default method is built.
echo "Running: TARVEX7 /m 100 examples/cols.txt examples/data.csv out.txt (in $run)"
"$root/build/TARVEX7" /m 100 "$root/examples/cols.txt" "$root/examples/data.csv" out.txt \
  2> >(tee stderr.txt >&2)
status=$?
wait
if [ -s EtaStacked004.csv ]; then
  echo "Random-effect medians of the last sampler pass (EtaStacked004.csv):"
  head -n 8 EtaStacked004.csv
fi
if [ -s out.txt ]; then
  echo
  echo "Report of the run (out.txt):"
  cat out.txt
fi
if [ "$status" -ne 0 ] && grep -q "is not available in this build" stderr.txt 2>/dev/null; then
  echo
  if [ -s out.txt ]; then
    echo "The example ran as far as this build goes: the report above is complete,"
    echo "but the outputs named above are not built yet and were not written."
  else
    echo "The example ran as far as this build goes: the steps named above are not"
    echo "built yet, so no report was written; nothing beyond what is shown above"
    echo "was computed."
  fi
elif [ "$status" -ne 0 ] && [ ! -s out.txt ]; then
  echo
  echo "The run ended with status $status; no report was written."
fi
echo "TARVEX7 exit status: $status"
exit "$status"
