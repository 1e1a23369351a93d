#!/usr/bin/env bash
# Builds the package and runs the host program on the demo graph: a test
# pattern through a chain of filters, written to out/ as PNG and Y4M; the
# pattern with a tone recorded to out/demo.asf, and through the video output
# into out/demo.dv. Then the player's graph plays a media file through a
# filter into out/play.y4m and the video output's window (offscreen without a
# display): the file named by KV_PLAY_FILE, or else out/clip.asf, a 3-second
# ASF file with WMV2 video and WMA audio made here when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh build/release "" -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
mkdir -p out
build/release/examples/kvhost "$@" examples/demo.kvf
# The test pattern with a tone, recorded to out/demo.asf (3 seconds).
build/release/examples/kvhost --frames 75 examples/record.kvf
# The test pattern with a tone, encoded to DV on its way to the DV file device.
build/release/examples/kvhost --frames 100 examples/dv.kvf
play=${KV_PLAY_FILE:-out/clip.asf}
if [ -z "${KV_PLAY_FILE:-}" ] && [ ! -f "$play" ]; then
  build/release/examples/kvmkmedia --seconds 3 --size 320x240 "$play"
fi
exec build/release/examples/kvhost --seconds 4 --set "Player1.FileName=$play" examples/play.kvf
