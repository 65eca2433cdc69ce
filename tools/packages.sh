#!/bin/bash
# Installs the Debian packages the build and the tests need (root or sudo).
set -euo pipefail
PKGS=(build-essential cmake libgtest-dev libbenchmark-dev liblapack-dev libblas-dev
      libopenmpi-dev openmpi-bin libmpfr-dev libgmp-dev valgrind)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
