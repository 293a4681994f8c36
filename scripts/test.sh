#!/usr/bin/env bash
# Build everything and run every test.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --thread     ThreadSanitizer build in build-tsan/ of the
#                                threads tests only, which it runs
#   scripts/test.sh --clang      plain build with clang in build-clang/
set -euo pipefail

# The CPUs this process may run on: nproc counts those of its affinity; a
# cgroup CPU quota (the file $1, cpu.max: "QUOTA PERIOD", or "max" for none)
# that allows less time than that lowers the count, rounded up.
cpu_count() {
  local n quota period
  n=$(nproc)
  if read -r quota period 2>/dev/null <"$1" &&
    [[ $quota =~ ^[0-9]+$ && $period =~ ^[1-9][0-9]*$ ]]; then
    quota=$(((quota + period - 1) / period))
    if ((quota >= 1 && quota < n)); then n=$quota; fi
  fi
  echo "$n"
}

# Sourced (by the tests), it only defines the function.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0

cd "$(dirname "$0")/.."
scripts/setup.sh

dir=build
flags=()
targets=()
tests=()
case "${1:-}" in
--clang)
  dir=build-clang
  export CC=clang CXX=clang++
  ;;
--sanitize)
  dir=build-asan
  flags=(-DTOML_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ;;
--thread)
  dir=build-tsan
  tsan=-fsanitize=thread
  flags=(-DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan"
         -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan")
  targets=(--target threads_test)
  tests=(-R '^Threads\.')
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  ;;
esac

cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON "${flags[@]}"
jobs=$(cpu_count /sys/fs/cgroup/cpu.max)
cmake --build "$dir" -j "$jobs" "${targets[@]}"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${tests[@]}"
