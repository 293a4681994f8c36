#!/usr/bin/env bash
# Build the benchmarks in build-bench (Release), generate their documents
# into build-bench/data (once) and run them. Compares with toml++ and toml11
# when Debian's packages for them can be installed, and goes on without them
# otherwise. Prints figures only; it never fails on them.
#   scripts/bench.sh [--before REV] [toml_bench options and document names]
# --before REV also builds the shared library of git revision REV (in
# build-bench/before) and measures it beside this tree, in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

peers=(libtomlplusplus-dev libtoml11-dev)
missing=()
for p in "${peers[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: installing ${missing[*]}"
  if ! { as_root apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}"; }; then
    echo "bench: could not install ${missing[*]}; measuring without them"
  fi
fi

dir=build-bench
before=()
if [ "${1:-}" = "--before" ]; then
  rev=$(git rev-parse --verify "${2:?--before needs a revision}^{commit}")
  shift 2
  # One source and build directory per revision: git archive dates every
  # file at its commit, so a build directory shared with a later revision
  # would take that revision's newer objects for up to date.
  src="$dir/before/$rev/src"
  bld="$dir/before/$rev/build"
  rm -rf "$src"
  mkdir -p "$src"
  git archive --format=tar "$rev" | tar -x -C "$src"
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
  cmake --build "$bld" -j "$(nproc)" --target toml
  before=(--before "$(realpath "$bld/toml/libtoml.so")")
  echo "bench: before = $rev"
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOML_BUILD_BENCH=ON
cmake --build "$dir" -j "$(nproc)" --target toml_gen toml_bench jelvar quorvin
"$dir/bench/toml_gen" "$dir/data"
"$dir/bench/toml_bench" --data "$dir/data" "${before[@]}" "$@"
