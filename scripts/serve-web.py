#!/usr/bin/env python3
"""Serves the web build's site folder and prints its address.

Usage: serve-web.py SITE [--bind ADDRESS] [--port PORT]
--bind 127.0.0.1 (the default) keeps it to this computer; --bind 0.0.0.0 lets a phone on the
same network open http://<this computer's address>:PORT/. It serves the site as the README's
hosting note asks of any static server: the precompressed twin (NAME.br, else NAME.gz) to
browsers that take it, with Content-Encoding and the plain file's Content-Type; a year's
immutable caching for the names with a content hash (make-web-site.py writes them), no-cache for
the page and the offline worker; ETags, so that a browser checking the page gets 304 when it has
not changed. --log FILE appends one line per request: method, path, status, encoding, bytes.
"""
import argparse
import email.utils
import hashlib
import http.server
import os
import re
import socket
import sys

# sinkhole.0123456789ab.wasm: make-web-site.py's HASH_DIGITS hex digits before the extension.
HASHED = re.compile(r"\.[0-9a-f]{12}\.[A-Za-z0-9]+$")
YEAR = 365 * 24 * 3600
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
}
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in header.split(","):
        fields = [f.strip() for f in part.split(";")]
        if not fields[0]:
            continue
        q = 1.0
        for f in fields[1:]:
            if f.startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if q > 0:
            out.add(fields[0].lower())
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    site = "."
    etags = {}

    def resolve(self):
        """The file for the request's path, or None; the page for the site's folder."""
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") or "\\" in p for p in parts):
            return None, None
        name = "/".join(parts) or "index.html"
        full = os.path.join(self.site, *name.split("/"))
        if os.path.isdir(full):
            name = name.rstrip("/") + "/index.html"
            full = os.path.join(full, "index.html")
        return (name, full) if os.path.isfile(full) else (name, None)

    def etag(self, path):
        st = os.stat(path)
        key = (path, st.st_mtime_ns, st.st_size)
        tag = self.etags.get(key)
        if tag is None:
            with open(path, "rb") as f:
                tag = '"' + hashlib.sha256(f.read()).hexdigest()[:20] + '"'
            self.etags[key] = tag
        return tag

    def do_GET(self):
        self.respond(send_body=True)

    def do_HEAD(self):
        self.respond(send_body=False)

    def respond(self, send_body):
        name, path = self.resolve()
        if path is None:
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            if send_body:
                self.wfile.write(body)
            return
        ext = os.path.splitext(path)[1]
        encoding, served = "", path
        codings = accepted(self.headers.get("Accept-Encoding", ""))
        for coding, suffix in ENCODINGS:
            if coding in codings and os.path.isfile(path + suffix):
                encoding, served = coding, path + suffix
                break
        tag = self.etag(served)
        if HASHED.search(os.path.basename(path)):
            cache = f"public, max-age={YEAR}, immutable"
        else:
            cache = "no-cache"
        has_twins = any(os.path.isfile(path + s) for _, s in ENCODINGS)
        if tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Cache-Control", cache)
            if has_twins:
                self.send_header("Vary", "Accept-Encoding")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        size = os.path.getsize(served)
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        if has_twins:
            self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(size))
        self.send_header("Cache-Control", cache)
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", email.utils.formatdate(os.path.getmtime(served), usegmt=True))
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        if send_body:
            with open(served, "rb") as f:
                while chunk := f.read(64 * 1024):
                    self.wfile.write(chunk)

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
    handler = type("SiteHandler", (Handler,), {"site": os.path.abspath(a.site), "etags": {}})
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    http.server.ThreadingHTTPServer.daemon_threads = True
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
