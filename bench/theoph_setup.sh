# Sourced by the theoph benchmark scripts (bench/*_theoph.sh): the
# executable TARVEX7-theoph of the build folder given as the script's first
# argument (default: build), the model folder, a scratch folder to run in
# (removed at the end) and the clock reading now().
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
exe="$build/TARVEX7-theoph"
model="$root/tests/models/theoph"
[ -x "$exe" ] || { echo "no $exe: build the target TARVEX7-theoph first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
now() { date +%s.%N; }
