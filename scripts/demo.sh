#!/usr/bin/env bash
# Builds the package and runs the host program on the demo graph: a test
# pattern through a chain of filters, written to out/ as PNG and Y4M.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build/release "" -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
mkdir -p out
exec build/release/examples/kvhost "$@" examples/demo.kvf
