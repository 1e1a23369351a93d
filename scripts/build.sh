#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh DIR [SANITIZER] [cmake args...]
# KV_JOBS caps the parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; san=${2:-}; shift 2 || shift $#
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DKV_SANITIZE="$san" "$@" >/dev/null
cmake --build "$dir" -j "${KV_JOBS:-$(nproc)}"
