#!/bin/bash
# Builds the engine for the model in a folder that may lie anywhere:
#   bash tools/build-model.sh path/to/mymodel
# gives build/TARVEX7-mymodel (the executable is named after the folder).
# The folder holds the model's source in the shape of Work/: Model.cpp and
# ModelStatic.cpp (every Model*.cpp of the folder is compiled). The engine
# core is built once in build/ (installing what is missing); each model then
# compiles only its own sources, in build/models/<name>/.
# JOBS sets the number of parallel compile jobs (default: the number of
# cores), BUILD_DIR the build folder (default build/). The compiler's output
# goes to build/models/<name>/build.log, shown when the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}

fail() { echo "build-model: $*" >&2; exit 1; }
[ $# -eq 1 ] || fail "usage: bash tools/build-model.sh path/to/model"
[ -d "$1" ] || fail "no folder '$1'"
dir=$(cd "$1" && pwd)
name=$(basename "$dir")
[[ "$name" =~ ^[A-Za-z0-9_.+-]+$ ]] ||
  fail "the folder's name '$name' names the executable TARVEX7-$name: use letters, digits, '_', '-', '.' or '+' only"
compgen -G "$dir/Model*.cpp" > /dev/null ||
  fail "'$dir' holds no Model*.cpp (Model.cpp and ModelStatic.cpp, as in Work/)"
# Each of the two defines half of the model's entry points: without one the
# link would fail on every entry point it defines.
for part in Model.cpp ModelStatic.cpp; do
  [ -f "$dir/$part" ] ||
    fail "'$dir' holds no $part: a model folder holds Model.cpp and ModelStatic.cpp, as in Work/"
done
# The model folders of tests/models are built by the repository's own build.
if [ -d "$root/tests/models/$name" ]; then
  [ "$dir" = "$(cd "$root/tests/models/$name" && pwd)" ] ||
    fail "tests/models/$name builds TARVEX7-$name already: give the folder another name"
  exec bash "$root/tools/build.sh" "TARVEX7-$name"
fi

model_build=$build/models/$name
log=$model_build/build.log
# The engine core: configured and built once; a build that is up to date
# only checks it.
if [ -f "$build/TarvexCoreTargets.cmake" ]; then
  bash "$root/tools/packages.sh" build
  mkdir -p "$model_build"
  cmake --build "$build" -j"$jobs" --target tarvex_core > "$log" 2>&1 || {
    grep -v '^\[ *[0-9]*%\]' "$log" | tail -n 80 >&2
    fail "the engine core did not build (log: $log)"
  }
else
  bash "$root/tools/build.sh" tarvex_core
  mkdir -p "$model_build"
  : > "$log"
fi

# The model against it, with the engine build's compiler and build type.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
settings=(-DTARVEX_ENGINE_BUILD="$build" -DTARVEX_MODEL_DIR="$dir" -DTARVEX_MODEL_NAME="$name"
          -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)"
          -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)"
          -DCMAKE_C_COMPILER="$(cached CMAKE_C_COMPILER)")
launcher=$(cached CMAKE_CXX_COMPILER_LAUNCHER)
[ -z "$launcher" ] || settings+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
echo "Building TARVEX7-$name from $dir (log: $log)"
{ cmake -S "$root/cmake/model" -B "$model_build" "${settings[@]}" &&
  cmake --build "$model_build" -j"$jobs"; } >> "$log" 2>&1 || {
  grep -v '^\[ *[0-9]*%\]' "$log" | tail -n 80 >&2
  fail "TARVEX7-$name did not build (log: $log)"
}
echo "Built $build/TARVEX7-$name"
