#!/usr/bin/env bash
# Installs what building, testing and running Velmora need on Debian 12,
# skipping the update and install when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libsimpleini-dev
  libserialport-dev desktop-file-utils appstream dpkg-dev file
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-apps fonts-dejavu-core fonts-liberation
  avrdude
  libsimavr-dev arduino-core-avr
  # avr-gcc and avr-libc (arduino-core-avr needs them too): the program the
  # ISP board's tests write into the simulated chip is built at build time.
  gcc-avr avr-libc
  # avrdude 7.3 built from its release source for the tests that need its
  # dryrun programmer and terminal config command (tests/peers).
  bison flex libelf-dev libusb-1.0-0-dev libusb-dev libftdi1-dev libhidapi-dev libreadline-dev
)
# clang and its libFuzzer for the fuzz targets (scripts/fuzz.sh).
fuzz_packages=(clang libclang-rt-14-dev)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
updated=no

# install [apt-get options...] -- packages...: installs those not yet there.
install() {
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$updated" = no ]; then
    "${sudo_cmd[@]}" apt-get update
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${options[@]}" "${missing[@]}"
}

# With their recommends, as on every machine this has been tried on (none of
# these recommends the Arduino IDE).
install -- "${packages[@]}"
install --no-install-recommends -- "${fuzz_packages[@]}"
