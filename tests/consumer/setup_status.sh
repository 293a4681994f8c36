#!/usr/bin/env bash
# scripts/setup.sh counts a package as installed by its dpkg status: one
# whose triggers are still to run is installed; one half installed, removed
# or unknown is not. A stand-in dpkg-query answers with the status that each
# package's name gives.
#   setup_status.sh <source dir> <scratch dir>
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
# dpkg-query -W -f='${Status}' NAME
for name; do :; done
case $name in
installed) printf 'install ok installed' ;;
held) printf 'hold ok installed' ;;
pending) printf 'install ok triggers-pending' ;;
awaited) printf 'install ok triggers-awaited' ;;
half) printf 'install ok half-configured' ;;
removed) printf 'deinstall ok config-files' ;;
*) echo "dpkg-query: no packages found matching $name" >&2; exit 1 ;;
esac
FAKE
chmod +x "$work/bin/dpkg-query"
PATH=$work/bin:$PATH
# shellcheck source=/dev/null
source "$src/scripts/setup.sh"
got=$(not_installed installed held pending awaited half removed unknown | tr '\n' ' ')
expected="half removed unknown "
if [ "$got" != "$expected" ]; then
  echo "not_installed gave '$got', expected '$expected'" >&2
  exit 1
fi
