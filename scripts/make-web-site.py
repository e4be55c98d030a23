#!/usr/bin/env python3
"""Writes the web build's site folder: the page, the program and its data, the manifest, the
icons (drawn here) and the offline worker. Every file but the page (index.html) and the worker
(sw.js) carries a hash of its content in its name (sinkhole.0123456789ab.wasm), so that servers
may let browsers keep it for a year; the page and the worker are told the names. Each file that
compresses (all but the PNG icons) is also written precompressed beside itself, as NAME.br
(brotli) and NAME.gz (gzip), for servers that send those as they are. The worker's list is the
page and the hashed files, and its version is made of their names. Prints each file's sizes.

Usage: make-web-site.py --out SITE --program BUILD/app/web/page/sinkhole --page app/web
"""
import argparse
import gzip
import hashlib
import json
import math
import os
import shutil
import struct
import subprocess
import zlib

# The icon: the hole in the green field, an army in red and a gold rim, like the game's ground.
GRASS = (86, 158, 74)
GRASS_DARK = (70, 134, 60)
RIM = (242, 182, 50)
HOLE = (20, 22, 26)
UNIT = (200, 56, 48)


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


def icon(size):
    s = size / 512.0
    units = [(110, 120), (150, 95), (400, 130), (420, 175), (95, 400), (380, 410), (420, 380), (140, 440)]

    def pixel(x, y):
        cx, cy = x / s, y / s
        # Stripes of mown grass.
        colour = GRASS if int((cx + cy) / 64) % 2 == 0 else GRASS_DARK
        d = math.hypot(cx - 256, (cy - 270) * 1.15)
        if d < 150:
            colour = HOLE
        elif d < 172:
            colour = RIM
        for ux, uy in units:
            if math.hypot(cx - ux, cy - uy) < 22:
                colour = UNIT
        return colour

    return png(size, size, pixel)


# Hex digits of a file's content hash in its name: scripts/serve-web.py and the README's hosting
# note know hashed names by them.
HASH_DIGITS = 12
# Already compressed: no precompressed twins.
STORED_AS_IS = (".png",)


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:HASH_DIGITS]}{ext}"


def brotli(data):
    """Brotli at its best setting, through Debian's brotli program."""
    try:
        return subprocess.run(["brotli", "-c", "-q", "11", "-"], input=data, stdout=subprocess.PIPE,
                              check=True).stdout
    except FileNotFoundError:
        raise SystemExit("make-web-site: no brotli program: run scripts/install-web-deps.sh")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--program", required=True, help="path of the linked program without .js/.wasm/.data")
    ap.add_argument("--page", required=True, help="folder of shell.html, sw.js and the manifest")
    a = ap.parse_args()

    os.makedirs(a.out, exist_ok=True)
    for old in os.listdir(a.out):
        path = os.path.join(a.out, old)
        if os.path.isfile(path):
            os.remove(path)

    # name on the page -> (name on the server, content)
    files = {}

    def add(name, data):
        files[name] = (hashed_name(name, data), data)

    for ext in ("js", "wasm", "data"):
        with open(a.program + "." + ext, "rb") as f:
            add("sinkhole." + ext, f.read())
    for size in (192, 512):
        add(f"icon-{size}.png", icon(size))
    with open(os.path.join(a.page, "manifest.webmanifest"), encoding="utf-8") as f:
        manifest = json.load(f)
    for entry in manifest.get("icons", []):
        entry["src"] = files[entry["src"]][0]
    add("manifest.webmanifest", (json.dumps(manifest, indent=2) + "\n").encode())

    names = {k: v[0] for k, v in files.items()}
    sizes = {names[k]: len(files[k][1]) for k in ("sinkhole.js", "sinkhole.wasm", "sinkhole.data")}
    with open(os.path.join(a.page, "shell.html"), encoding="utf-8") as f:
        page = f.read()
    # The page's links by their served names; its script looks the others up in FILES.
    for name, served in names.items():
        page = page.replace(f'href="{name}"', f'href="{served}"')
    for key, value in (("@SIZES@", json.dumps(sizes, sort_keys=True)), ("@FILES@", json.dumps(names, sort_keys=True))):
        if key not in page:
            raise SystemExit(f"make-web-site: {a.page}/shell.html has no {key}")
        page = page.replace(key, value)
    # The worker's copy: the page and every hashed file; a new build is a new version.
    cached = ["./"] + sorted("./" + n for n in names.values())
    version = hashlib.sha256(("\n".join(cached) + "\n" + page).encode()).hexdigest()[:16]
    with open(os.path.join(a.page, "sw.js"), encoding="utf-8") as f:
        worker = f.read().replace("@VERSION@", version).replace("@FILES@", json.dumps(cached))

    out = {served: data for served, data in files.values()}
    out["index.html"] = page.encode()
    out["sw.js"] = worker.encode()
    total_br = total_gz = 0
    for name in sorted(out):
        data = out[name]
        with open(os.path.join(a.out, name), "wb") as f:
            f.write(data)
        if name.endswith(STORED_AS_IS):
            br = gz = data
        else:
            br, gz = brotli(data), gzip.compress(data, 9, mtime=0)
            for ext, packed in ((".br", br), (".gz", gz)):
                with open(os.path.join(a.out, name + ext), "wb") as f:
                    f.write(packed)
        total_br += len(br)
        total_gz += len(gz)
        print(f"  {name:34} {len(data):>9} bytes, {len(gz):>8} gzip, {len(br):>8} brotli")
    print(f"  site total: {total_gz / 1e6:.2f} MB gzip, {total_br / 1e6:.2f} MB brotli in {a.out}")


if __name__ == "__main__":
    main()
