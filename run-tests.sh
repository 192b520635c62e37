#!/usr/bin/env bash
# Sets up what is missing, then builds and runs the whole test suite: the
# release build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the sound's threads under ThreadSanitizer, the
# web page in headless chromium against the release build, and each fuzzer
# for a bounded time.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
for preset in release asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
# The audio thread's hand-over and the split OPL3's two threads, under ThreadSanitizer.
echo "== tsan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$jobs" --target test_sound test_opl
build/tsan/test_sound
build/tsan/test_opl --gtest_filter='OplBoard.*'
echo "== web"
tests/web/run.sh
if [ -x tests/fuzz/run.sh ]; then
  echo "== fuzz"
  tests/fuzz/run.sh "${HITAKEY_FUZZ_SECONDS:-30}"
fi
