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
# A static server of the folder: a port it cannot have is one line.
exec python3 - "$port" build/web/site <<'SERVER'
import errno, functools, http.server, sys
port, folder = int(sys.argv[1]), sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
                      '.js': 'text/javascript', '.svg': 'image/svg+xml'}
try:
    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', port), functools.partial(Handler, directory=folder))
except OSError as error:
    why = 'it is in use (try --port N)' if error.errno == errno.EADDRINUSE else error.strerror
    sys.exit(f'run-web.sh: cannot serve on 127.0.0.1:{port}: {why}')
print(f'hitakey: the page is at http://127.0.0.1:{port}/ (Ctrl-C stops the server)', flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
SERVER
