#!/usr/bin/env bash
# Build the libFuzzer targets with clang in build-fuzz, replay the committed
# corpus, then fuzz each target for a short fixed time. Fails on a crash, a
# leak, a sanitizer report or an input slower than one second. Inputs found
# by the run go to build-fuzz/scratch/<target>/, never into fuzz/corpus/.
# The stream and options targets may grow their inputs to 16 KiB, past the
# stream reader's first 4096-byte buffer; the others keep libFuzzer's own
# limit.
#
#   scripts/fuzz.sh                  CI run: 15 s per target
#   scripts/fuzz.sh --time 180       longer run per target
#   scripts/fuzz.sh --jobs 4         that many fuzzing processes per target
#   scripts/fuzz.sh --merge          after a run: add the scratch inputs that
#                                    reach new edges to fuzz/corpus/ (-merge=1;
#                                    edges only, to keep the corpus small)
#   scripts/fuzz.sh --coverage       line and branch coverage of the library's sources
#                                    by the committed corpus (build-fuzzcov)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=15
jobs=1
mode=fuzz
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --merge) mode=merge; shift ;;
    --coverage) mode=coverage; shift ;;
    *) echo "usage: $0 [--time SECONDS] [--jobs N] [--merge | --coverage]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh

# Target name, corpus directory under fuzz/corpus.
targets=(parse parse_file alloc print write edit build options)
binary() { echo "toml_$1_fuzzer"; }
# Extra libFuzzer flags of a target.
target_flags() { case "$1" in parse_file | options) echo "-max_len=16384" ;; esac; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ "$mode" = coverage ]; then
  dir=build-fuzzcov
  flags="-fprofile-instr-generate -fcoverage-mapping"
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DTOML_FUZZ=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target $(for t in "${targets[@]}"; do binary "$t"; done)
  rm -rf "$dir/profiles"
  mkdir -p "$dir/profiles"
  objects=()
  for t in "${targets[@]}"; do
    LLVM_PROFILE_FILE="$dir/profiles/$t.profraw" "$dir/fuzz/$(binary "$t")" "fuzz/corpus/$t" \
      2>/dev/null | tail -1
    objects+=(-object "$dir/fuzz/$(binary "$t")")
  done
  llvm-profdata merge -sparse "$dir"/profiles/*.profraw -o "$dir/profiles/corpus.profdata"
  llvm-cov report "${objects[@]:1}" -instr-profile="$dir/profiles/corpus.profdata" \
    -show-region-summary=false -show-functions=false $(find toml -name '*.cpp' | sort)
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTOML_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target $(for t in "${targets[@]}"; do binary "$t"; done)

if [ "$mode" = merge ]; then
  for t in "${targets[@]}"; do
    [ -d "build-fuzz/scratch/$t" ] || continue
    echo "fuzz: merging build-fuzz/scratch/$t into fuzz/corpus/$t"
    "build-fuzz/fuzz/$(binary "$t")" -merge=1 -use_counters=0 -timeout=1 -rss_limit_mb=2048 \
      $(target_flags "$t") "fuzz/corpus/$t" "build-fuzz/scratch/$t" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
  done
  exit 0
fi

failed=()
for t in "${targets[@]}"; do
  bin="build-fuzz/fuzz/$(binary "$t")"
  scratch="build-fuzz/scratch/$t"
  mkdir -p "$scratch"
  log="build-fuzz/scratch/$t.log"
  common=(-timeout=1 -rss_limit_mb=2048 -detect_leaks=1 -dict=fuzz/toml.dict
          -artifact_prefix="$scratch/" $(target_flags "$t"))

  # The committed corpus first, every input once.
  if ! "$bin" "${common[@]}" -runs=0 "fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz: $t: the committed corpus fails; see $log" >&2
    tail -n 40 "$log" >&2
    failed+=("$t")
    continue
  fi

  # Then new inputs, into the scratch directory; the committed corpus is
  # read only.
  if [ "$jobs" -gt 1 ]; then
    parallel=(-fork="$jobs")
  else
    parallel=()
  fi
  if "$bin" "${common[@]}" "${parallel[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$scratch" "fuzz/corpus/$t" >>"$log" 2>&1; then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+$' || true)
    [ -n "$runs" ] || runs=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    echo "fuzz: $t: ok, ${runs:-?} executions in ${seconds} s"
  else
    echo "fuzz: $t: FAILED; input and log in $scratch/ and $log" >&2
    grep -E -A 30 '^==[0-9]+==|runtime error|check failed|ERROR: libFuzzer' "$log" | head -n 60 >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets passed"
