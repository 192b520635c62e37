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
formats=(vgm imf raw rad)
cmake --build --preset fuzz --target fuzz_hsc fuzz_dro "${formats[@]/#/fuzz_}" hk_song -j"$(nproc)"
# The outside modules, where the build found them (see CMakeLists.txt).
corpus="$(sed -n 's/^HITAKEY_CORPUS_DIR:PATH=//p' build/fuzz/CMakeCache.txt)"
# Whole modules for the player: ours, the test module and the outside ones.
hsc_seeds="$root/build/fuzz/seeds_hsc"
rm -rf "$hsc_seeds"
mkdir -p "$hsc_seeds"
cp build/fuzz/talvor.hsc tests/data/*.hsc "$hsc_seeds"/
if [ -n "$corpus" ]; then cp "$corpus"/*.[Hh][Ss][Cc] "$hsc_seeds"/; fi
# For the capture reader, a short capture of the whole OPL3 beside the test
# files: both banks, four-operator pairs, side bits, waveforms 4-7, rhythm.
# Its maker is built without the fuzzer's instrumentation.
dro_seeds="$root/build/fuzz/seeds_dro"
rm -rf "$dro_seeds"
mkdir -p "$dro_seeds"
cmake --preset release >/dev/null
cmake --build --preset release --target make_opl3_capture make_format_seeds make_rad_seeds -j"$(nproc)"
build/release/make_opl3_capture "$dro_seeds/opl3_4s.dro" 4
# The other capture formats start from their checkpoint files.
format_seeds="$root/build/fuzz/seeds_formats"
rm -rf "$format_seeds"
build/release/make_format_seeds "$format_seeds"
# RAD modules start from the module notes' checkpoint modules.
mkdir -p "$format_seeds/rad"
build/release/make_rad_seeds "$format_seeds/rad"
# The largest image the player reads: 50 patterns and 1,151 bytes of a 51st,
# 1,587 + 51 x 1,152 - 1 = 60,338 bytes (hsc::kMaxModuleBytes); any length up
# to it from the start.
hsc_options=(-max_len=60338 -len_control=0)
for name in hsc dro "${formats[@]}"; do
  work="build/fuzz/corpus_$name"
  mkdir -p "$work"
  if [ "$name" = hsc ]; then
    seeds=("$hsc_seeds")
    options=("${hsc_options[@]}")
  elif [ "$name" = dro ]; then
    seeds=("$root/tests/data" "$dro_seeds")
    [ -n "$corpus" ] && seeds+=("$corpus")
    options=()
  else
    seeds=("$format_seeds/$name")
    options=()
  fi
  echo "== fuzz_$name for ${seconds}s"
  (cd build/fuzz && ./"fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
     "${options[@]}" "corpus_$name" "${seeds[@]}")
done
