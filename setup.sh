#!/usr/bin/env bash
# Installs what hitakey needs to build, test and run on Debian (12 or later).
set -euo pipefail
packages=(
  g++ cmake make pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libpng-dev libsdl2-dev libsamplerate0-dev libncurses-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  console-data groff-base
  tmux xvfb xauth xterm sox clang libclang-rt-dev
  emscripten chromium nodejs default-jre-headless
  devscripts debhelper fakeroot lintian appstream desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Debian's npm, unless node came with one of its own.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The web page's tests drive chromium with puppeteer-core, as pinned in
# tests/web/package-lock.json (it downloads no browser: they use Debian's).
web_tests="$(dirname "$0")/tests/web"
if [ ! -f "$web_tests/node_modules/.package-lock.json" ] ||
   [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error
fi
# The web page's build minifies its script with npm's closure compiler jar
# (web/package-lock.json), run by Debian's Java.
web="$(dirname "$0")/web"
if [ ! -f "$web/node_modules/.package-lock.json" ] ||
   [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  npm ci --prefix "$web" --no-audit --no-fund --loglevel=error
fi
