#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1 only, with the type browsers want for .wasm.

usage: serve.py [--port N] [--quiet] FOLDER
Prints "serving FOLDER at http://127.0.0.1:PORT/" once it listens (port 0: any free one).
A port it cannot listen on (in use, or not allowed) is one line on stderr and status 1.
"""
import argparse
import errno
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }

    def end_headers(self):
        # The page fetches the animation on every run: always ask the disk, never a cache.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


class QuietHandler(Handler):
    def log_message(self, format, *args):
        pass


def make_server(folder, port=0, quiet=True):
    handler = functools.partial(QuietHandler if quiet else Handler, directory=folder)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error(f"--port {args.port}: a port is 0 to 65535")
    if not os.path.isdir(args.folder):
        parser.error(f"{args.folder}: no such folder")
    try:
        server = make_server(args.folder, args.port, args.quiet)
    except OSError as e:
        why = {errno.EADDRINUSE: "is in use (another server on it?): give another port",
               errno.EACCES: "may not be used by this user; give one above 1023"}.get(
                   e.errno, f"cannot be listened on: {e.strerror}")
        print(f"serve.py: port {args.port} on 127.0.0.1 {why}", file=sys.stderr)
        return 1
    host, port = server.server_address[:2]
    print(f"serving {args.folder} at http://{host}:{port}/  (the viewer: http://{host}:{port}/viewer.html)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
