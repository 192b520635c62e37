#!/usr/bin/env bash
# The web page's tests: builds the page (build/web/site/), then checks it in
# headless chromium against the native release build (build/release/, built
# first by the caller). Where emscripten, chromium or node is missing the
# tests are skipped, and this says so.
set -euo pipefail
cd "$(dirname "$0")/../.."
skip() {
  echo "== web: SKIPPED, $1 (./setup.sh installs it)"
  exit 0
}
command -v emcmake >/dev/null || skip "no emscripten (Debian's emscripten package)"
command -v node >/dev/null || skip "no node (Debian's nodejs package)"
[ -n "${HITAKEY_CHROMIUM:-}" ] || command -v chromium >/dev/null ||
  command -v chromium-browser >/dev/null || skip "no chromium (Debian's chromium package)"
[ -d tests/web/node_modules/puppeteer-core ] || skip "no puppeteer-core (npm ci in tests/web)"
for file in build/release/hitakey build/release/hitakey-play build/release/talvor.hsc; do
  [ -e "$file" ] || { echo "tests/web/run.sh: $file is missing: build the release first" >&2; exit 1; }
done
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if ! configured=$(emcmake cmake -S . -B build/web -DHITAKEY_WEB=ON -DCMAKE_BUILD_TYPE=Release 2>&1); then
  echo "$configured" >&2
  exit 1
fi
cmake --build build/web -j"$(nproc)" >/dev/null
node --test tests/web/page_test.mjs
