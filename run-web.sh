#!/usr/bin/env bash
# Builds the web page (the show and the module player in WebAssembly) into
# build/web/site/ and serves it at http://127.0.0.1:8080/.
#   ./run-web.sh [--port N] [--build-only]
set -euo pipefail
cd "$(dirname "$0")"
usage="usage: ./run-web.sh [--port N] [--build-only]"
port=8080
build_only=false
while (($#)); do
  case "$1" in
    --build-only) build_only=true ;;
    --port) (($# > 1)) || { echo "$usage" >&2; exit 2; }; port="$2"; shift ;;
    --port=*) port="${1#--port=}" ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "run-web.sh: unknown argument $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
if ! [[ "$port" =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "run-web.sh: --port needs a port number from 1 to 65535, not '$port'" >&2
  exit 2
fi
./setup.sh
# Debian's emscripten runs its own scripts under node with Debian's modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
if ! configured=$(emcmake cmake -S . -B build/web -DHITAKEY_WEB=ON -DCMAKE_BUILD_TYPE=Release 2>&1); then
  echo "$configured" >&2
  exit 1
fi
cmake --build build/web -j"$(nproc)" >/dev/null
if $build_only; then
  echo "The page is in build/web/site/ (any static web server can serve it)."
  exit 0
fi
# A port it cannot have is one line (web/serve.py).
exec python3 web/serve.py "$port" build/web/site
