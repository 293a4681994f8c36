#!/usr/bin/env bash
# Install what the build and the tests need on a fresh Debian machine, and
# generate the comma-decimal locale that the locale tests use. Does nothing
# when everything is already there.
#   scripts/setup.sh           the packages of the host's builds
#   scripts/setup.sh --cross   those and the cross compilers and qemu-user
#                              that scripts/cross.sh builds and runs with
set -euo pipefail

# libtsan2 is g++'s ThreadSanitizer runtime (clang's is in libclang-rt).
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libtsan2 libgtest-dev locales
          pkg-config man-db)
# toml++ and toml11, for the coexistence tests (and the benchmark); those
# tests are skipped when the packages cannot be installed.
peers=(libtomlplusplus-dev libtoml11-dev)
# The cross compilers of scripts/cross.sh, and qemu-user to run arm64 and
# s390x programs (32-bit x86 ones run natively). g++-multilib would be the
# other way to 32-bit x86, but Debian has it conflict with the cross
# compilers.
cross=(g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The packages named that are not installed, one a line. A package whose
# triggers are still to run (triggers-pending, triggers-awaited) is
# installed and usable: installing it again would only run them.
not_installed() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
      grep -qE '^[a-z]+ ok (installed|triggers-pending|triggers-awaited)$'; then
      echo "$p"
    fi
  done
}

# Sourced (by the tests), it only defines the functions.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

install_packages() {
  echo "setup: installing $*"
  as_root apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "$@"
}

wanted=("${packages[@]}")
if [ "${1:-}" = --cross ]; then
  wanted+=("${cross[@]}")
fi
mapfile -t missing < <(not_installed "${wanted[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  install_packages "${missing[@]}"
fi

mapfile -t missing < <(not_installed "${peers[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  install_packages "${missing[@]}" ||
    echo "setup: could not install ${missing[*]}; their coexistence tests are skipped"
fi

# A locale whose decimal point is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "setup: generating de_DE.UTF-8"
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not generate de_DE.UTF-8"
fi
