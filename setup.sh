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
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
