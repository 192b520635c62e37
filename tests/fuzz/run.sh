#!/usr/bin/env bash
# Builds the libFuzzer programs (cmake --preset fuzz, clang) and runs each one
# for a bounded time, starting from the seed files.
#   usage: tests/fuzz/run.sh [SECONDS_EACH]    (default 60)
# A crash leaves its input in build/fuzz/ and makes the script fail.
set -euo pipefail
seconds="${1:-60}"
case "$seconds" in
  '' | *[!0-9]*) echo "run.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_hsc fuzz_dro -j"$(nproc)"
seeds=("$root/tests/data")
# The outside modules, where the build found them (see CMakeLists.txt).
corpus="$(sed -n 's/^HITAKEY_CORPUS_DIR:PATH=//p' build/fuzz/CMakeCache.txt)"
[ -n "$corpus" ] && seeds+=("$corpus")
for name in hsc dro; do
  work="build/fuzz/corpus_$name"
  mkdir -p "$work"
  echo "== fuzz_$name for ${seconds}s"
  (cd build/fuzz && ./"fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
     "corpus_$name" "${seeds[@]}")
done
