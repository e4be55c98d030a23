#!/usr/bin/env python3
"""Serves the web build's site folder and prints its address.

Usage: serve-web.py SITE [--bind ADDRESS] [--port PORT]
--bind 127.0.0.1 (the default) keeps it to this computer; --bind 0.0.0.0 lets a phone on the
same network open http://<this computer's address>:PORT/. Files go out gzipped to browsers that
take it, as a static web server would send them.
"""
import argparse
import functools
import gzip
import http.server
import io
import os
import socket
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        # Always the current build while developing; the offline copy is the worker's business.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if "gzip" not in self.headers.get("Accept-Encoding", "") or not os.path.isfile(path):
            return super().send_head()
        with open(path, "rb") as f:
            body = gzip.compress(f.read(), 6)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, fmt, *args):
        if os.environ.get("SK_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def main():
    ap = argparse.ArgumentParser(description="Serves the web build's site folder.")
    ap.add_argument("site")
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=8080)
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.site, "index.html")):
        sys.exit(f"serve-web: no index.html in {a.site}: run `make web-build` first")
    handler = functools.partial(Handler, directory=a.site)
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    server = http.server.ThreadingHTTPServer((a.bind, a.port), handler)
    port = server.server_address[1]
    if a.bind in ("0.0.0.0", ""):
        host = socket.gethostname()
        print(f"Sinkhole Siege: http://127.0.0.1:{port}/ here, http://{host}:{port}/ (or this computer's "
              f"address) from a phone on the same network", flush=True)
    else:
        print(f"Sinkhole Siege: http://{a.bind}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
