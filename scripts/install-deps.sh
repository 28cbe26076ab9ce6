#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -e
PKGS="build-essential cmake pkg-config qt6-base-dev qt6-charts-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev liblapack-dev libopenblas-dev libxlsxwriter-dev libminizip-dev libfreexl-dev libexpat1-dev libxcb1-dev xvfb xauth openbox xdotool"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing Debian packages:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq $missing
fi
