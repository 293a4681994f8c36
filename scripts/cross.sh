#!/usr/bin/env bash
# Build the library and its tests for another machine with Debian's cross
# compilers and run the suite there, through the emulator or loader that the
# toolchain file names (cmake/cross-*.cmake):
#   scripts/cross.sh arm64   aarch64 in build-cross-arm64/, under qemu-aarch64:
#                            the scanner's NEON path
#   scripts/cross.sh s390x   s390x in build-cross-s390x/, under qemu-s390x:
#                            big-endian, with an unsigned char
#   scripts/cross.sh i686    32-bit x86 in build-cross-i686/, run natively
#                            (under qemu-i386 where the kernel cannot): a
#                            32-bit size_t and long, the scanner's plain loops
# GoogleTest is built from Debian's sources (/usr/src/googletest) with the
# same toolchain into the build folder's gtest/. The tests that run on this
# machine alone are left out of a cross build (tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
arm64) toolchain=cross-aarch64 ;;
s390x) toolchain=cross-s390x ;;
i686) toolchain=cross-i686 ;;
*)
  echo "usage: scripts/cross.sh arm64|s390x|i686" >&2
  exit 2
  ;;
esac

scripts/setup.sh --cross
# shellcheck source=scripts/test.sh
source scripts/test.sh
jobs=$(cpu_count /sys/fs/cgroup/cpu.max)

dir=build-cross-$1
toolchain=$PWD/cmake/$toolchain.cmake
gtest=$PWD/$dir/gtest

# GoogleTest for the target, built once and installed into the build folder.
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$dir/gtest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$dir/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$dir/gtest-build" >/dev/null
fi

# The locale tests' comma-decimal locale (scripts/setup.sh makes the host's):
# glibc reads locale files of its own byte order only, so the big-endian
# target gets a copy made for it, found through LOCPATH.
if [ "$1" = s390x ]; then
  locales=$PWD/$dir/locale
  if [ ! -d "$locales/de_DE.UTF-8" ]; then
    mkdir -p "$locales"
    localedef --big-endian -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" ||
      echo "cross: could not generate de_DE.UTF-8; the locale tests are skipped"
  fi
  export LOCPATH=$locales
fi

cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DGTest_DIR="$gtest/lib/cmake/GTest"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
