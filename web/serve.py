#!/usr/bin/env python3
"""Serves a folder over http on 127.0.0.1 (./run-web.sh serves the page with it):
    python3 web/serve.py PORT FOLDER
A port it cannot have is one line on standard error and exit code 1."""
import errno
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.js': 'text/javascript', '.wasm': 'application/wasm',
                      '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml'}


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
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


main()
