#!/usr/bin/env bash
# Builds and runs the whole suite twice: a normal build (assertions on), then
# under AddressSanitizer with UndefinedBehaviorSanitizer. Then the threaded
# tests (ctest label "threaded") once more under ThreadSanitizer, and a clang build with warnings as
# errors. Any failure fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh --tests
jobs=${KV_JOBS:-$(nproc)}

build_tree() {  # build dir, sanitizer, cmake args...
  local dir=$1 san=$2; shift 2
  echo "== build $dir ${san:+($san)}"
  scripts/build.sh "$dir" "$san" -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON "$@"
}
run_suite() {  # build dir, sanitizer, ctest args...
  local dir=$1 san=$2; shift 2
  build_tree "$dir" "$san"
  echo "== test $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

run_suite build/release ""
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan address
# tests/tsan.supp names the uninstrumented libraries whose own locks it cannot see.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp \
  run_suite build/tsan thread -L threaded
# The second compiler: everything, benchmarks included, without a warning.
build_tree build/clang "" -DCMAKE_CXX_COMPILER=clang++ -DKV_WERROR=ON
echo "all suites passed"
