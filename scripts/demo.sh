#!/usr/bin/env bash
# Builds the package and runs the host program on the demo graph: a test
# pattern through a chain of filters, written to out/ as PNG and Y4M. Then
# the player's graph: out/clip.asf (made here, a 3-second ASF file with
# WMV2 video and WMA audio, unless one is already there) played through a
# filter into out/play.y4m.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build/release "" -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
mkdir -p out
build/release/examples/kvhost "$@" examples/demo.kvf
[ -f out/clip.asf ] || build/release/examples/kvmkmedia --seconds 3 --size 320x240 out/clip.asf
exec build/release/examples/kvhost --seconds 4 examples/play.kvf
