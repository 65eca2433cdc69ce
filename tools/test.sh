#!/bin/bash
# Installs what is missing, builds everything and runs every test:
#   bash tools/test.sh           JOBS=4 bash tools/test.sh
# JOBS sets the parallel compile jobs and tests (default: the number of
# cores). The tests' output goes to build/test.log; the failing tests' output
# is shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
bash "$root/tools/build.sh"
log=$build/test.log
echo "Running the tests with $jobs jobs (log: $log)"
cd "$build"
if ctest --output-on-failure -j"$jobs" >"$log" 2>&1; then
  grep -E '^[0-9]+% tests passed|^Total Test time' "$log"
else
  # Everything but the start and pass lines: the failing tests' output and
  # the summary.
  grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$log"
  exit 1
fi
