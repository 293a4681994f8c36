#!/usr/bin/env bash
# scripts/test.sh runs as many jobs as the CPUs it may use: the affinity's
# count (nproc), lowered by a cgroup CPU quota, never below one.
#   cpu_count.sh <source dir> <scratch dir>
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=/dev/null
source "$src/scripts/test.sh"
n=$(nproc)
min() { if (($1 < $2)); then echo "$1"; else echo "$2"; fi; }

check() {
  local file=$1 expected=$2 got
  got=$(cpu_count "$file")
  if [ "$got" != "$expected" ]; then
    echo "cpu_count with ${file##*/} gave $got, expected $expected" >&2
    exit 1
  fi
}
printf 'max 100000\n' >"$work/none"
printf '150000 100000\n' >"$work/one-and-a-half"
printf '50000 100000\n' >"$work/half"
printf '100000 100000\n' >"$work/one"
printf 'garbage\n' >"$work/garbage"
check "$work/none" "$n"
check "$work/one-and-a-half" "$(min 2 "$n")"
check "$work/half" 1
check "$work/one" 1
check "$work/garbage" "$n"
check "$work/missing" "$n"
