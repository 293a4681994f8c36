#!/usr/bin/env bash
# Fail when a C or C++ source of the project differs from its clang-format
# form (.clang-format at the top).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files clean"
