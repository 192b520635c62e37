#!/usr/bin/env bash
# Sets up what is missing, builds the release and runs the show; any
# arguments go to hitakey (try --help).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target hitakey hitakey_play >/dev/null
exec build/release/hitakey "$@"
