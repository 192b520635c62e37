#!/usr/bin/env bash
# Sets up what is missing, builds the release and runs the show; any
# arguments go to hitakey (try --help). The programs are built into
# build/release/ (hitakey and hitakey-play).
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
first=0
[ -x build/release/hitakey ] || first=1
if ((first)); then
  echo "run.sh: building hitakey and hitakey-play into build/release/ (the first build takes a few minutes)..." >&2
fi
start=$SECONDS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset release && cmake --build --preset release -j"$(nproc)" --target hitakey hitakey_play; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed (above)" >&2
  exit 1
fi
if ((first)); then
  echo "run.sh: built build/release/hitakey and build/release/hitakey-play in $((SECONDS - start)) s; starting the show" >&2
fi
rm -f "$log"
trap - EXIT
exec build/release/hitakey "$@"
