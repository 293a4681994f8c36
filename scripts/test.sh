#!/usr/bin/env bash
# Build everything and run every test.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --thread     ThreadSanitizer build in build-tsan/ of the
#                                threads tests only, which it runs
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

dir=build
flags=()
targets=()
tests=()
case "${1:-}" in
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
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "${tests[@]}"
