#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1 only, with the type browsers want for .wasm, and
the gzip copy of a file (NAME.gz beside it, as the web build and the release make them) to
browsers that accept gzip.

usage: serve.py [--port N] [--quiet] [FOLDER]
FOLDER: the folder of this script by default. Prints "serving FOLDER at
http://127.0.0.1:PORT/" once it listens (port 0: any free one). A port it cannot listen on
(in use, or not allowed) is one line on stderr and status 1.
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
        ".mjs": "text/javascript",
    }

    def end_headers(self):
        # The page fetches the animation on every run: always ask the disk, never a cache.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def send_head(self):
        """The file's compressed copy when the browser takes gzip and one is there (no older
        than the file): Content-Encoding gzip, the file's own type, and its own length as
        X-Decoded-Length, so that the page's loading bar knows how much is to come."""
        path = self.translate_path(self.path)
        packed = path + ".gz"
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if (not accepts or not os.path.isfile(path) or not os.path.isfile(packed)
                or os.path.getmtime(packed) < os.path.getmtime(path)):
            return super().send_head()
        try:
            f = open(packed, "rb")
        except OSError:
            return super().send_head()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.send_header("X-Decoded-Length", str(os.path.getsize(path)))
        self.send_header("Last-Modified", self.date_time_string(int(os.path.getmtime(path))))
        self.end_headers()
        return f


class QuietHandler(Handler):
    def log_message(self, format, *args):
        pass


def make_server(folder, port=0, quiet=True):
    handler = functools.partial(QuietHandler if quiet else Handler, directory=folder)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=os.path.dirname(os.path.abspath(__file__)))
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
