#!/bin/sh
# Installs everything the build, the tests and the demo use (Debian 12). Idempotent.
set -eu
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
PACKAGES="
  build-essential cmake ninja-build ccache lld pkg-config python3
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libboost-regex-dev
  libsqlite3-dev sqlite3 zlib1g-dev
  libcurl4-openssl-dev libpugixml-dev libssl-dev libicu-dev
  unicode-data
  qt6-base-dev qt6-qpa-plugins xvfb xauth libfontconfig-dev fonts-wqy-microhei fonts-dejavu-core
  openbox x11-utils
  libxtst-dev
  pst-utils
  qt6-multimedia-dev libxcb-keysyms1-dev xdg-utils pulseaudio pulseaudio-utils trayer
  curl
  qt6-translations-l10n xcompmgr
  libx11-dev libxfixes-dev libxres-dev libatspi2.0-dev at-spi2-core dbus-daemon
"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y --no-install-recommends $missing
fi
