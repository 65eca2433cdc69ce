#!/bin/bash
# Installs the Debian packages that are missing (as root, or through sudo):
#   bash tools/packages.sh build   what building TARVEX7 needs
#   bash tools/packages.sh test    that and what the tests need
set -euo pipefail
BUILD=(build-essential cmake liblapack-dev libblas-dev libopenmpi-dev openmpi-bin
       libmpfr-dev libgmp-dev)
TEST=(libgtest-dev valgrind)
case "${1:-}" in
  build) PKGS=("${BUILD[@]}") ;;
  test) PKGS=("${BUILD[@]}" "${TEST[@]}") ;;
  *) echo "usage: bash tools/packages.sh build|test" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
