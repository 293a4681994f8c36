#!/usr/bin/env bash
# Build the programs and run them on the bundled samples: pellick reads
# examples/sample.toml from inside examples/, quorvin and jelvar print
# examples/all-values.toml, the document with every kind of value.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target quorvin jelvar pellick

bin=$PWD/build
echo "== pellick (in examples/)"
(cd examples && "$bin/pellick/pellick")
echo
echo "== quorvin examples/all-values.toml"
"$bin/quorvin/quorvin" examples/all-values.toml
echo
echo "== jelvar examples/all-values.toml"
"$bin/jelvar/jelvar" examples/all-values.toml
