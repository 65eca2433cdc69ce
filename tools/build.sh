#!/bin/bash
# Installs what is missing, configures the build in build/ and builds the
# targets named (every target when none is named):
#   bash tools/build.sh                  everything, tests included
#   bash tools/build.sh TARVEX7          the executable of the bundled model
# JOBS sets the number of parallel compile jobs (default: the number of
# cores), PACKAGES the package set (build or test; default test when every
# target is built), BUILD_DIR the build folder (default build/).
# The compiler's output goes to <build>/build.log, shown when the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then packages=${PACKAGES:-test}; else packages=${PACKAGES:-build}; fi
bash "$root/tools/packages.sh" "$packages"

mkdir -p "$build"
log=$build/build.log
: > "$log"
show_log() {
  echo "The build failed; its log without the progress lines ($log):" >&2
  grep -v '^\[ *[0-9]*%\]' "$log" | tail -n 80 >&2
  exit 1
}
# Optimised, with line tables only (-g1): backtraces and profiles still name
# files and lines, while the build takes about a quarter of the disk that full
# debug information needs (some 4 GB for every target).
flags="-O2 -g1 -DNDEBUG"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  >>"$log" 2>&1 || show_log
target_args=()
for t in "${targets[@]}"; do target_args+=(--target "$t"); done
echo "Building ${targets[*]:-everything} in $build with $jobs jobs (log: $log)"
start=$SECONDS
cmake --build "$build" -j"$jobs" "${target_args[@]}" >>"$log" 2>&1 || show_log
echo "Built in $((SECONDS - start)) s."
