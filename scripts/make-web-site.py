#!/usr/bin/env python3
"""Writes the web build's site folder: the page, the program and its data, the manifest, the
icons (drawn here) and the offline worker with the list of files and a version made of their
contents. Prints each file's gzipped size and the total.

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
    program = {}
    for ext in ("js", "wasm", "data"):
        name = "sinkhole." + ext
        shutil.copyfile(a.program + "." + ext, os.path.join(a.out, name))
        program[name] = os.path.getsize(os.path.join(a.out, name))
    for size in (192, 512):
        with open(os.path.join(a.out, f"icon-{size}.png"), "wb") as f:
            f.write(icon(size))
    shutil.copyfile(os.path.join(a.page, "manifest.webmanifest"), os.path.join(a.out, "manifest.webmanifest"))
    with open(os.path.join(a.page, "shell.html"), encoding="utf-8") as f:
        page = f.read()
    sizes = {k: v for k, v in program.items() if k != "sinkhole.js"}
    with open(os.path.join(a.out, "index.html"), "w", encoding="utf-8") as f:
        f.write(page.replace("@SIZES@", json.dumps(sizes, sort_keys=True)))

    files = sorted(os.listdir(a.out))
    digest = hashlib.sha256()
    for name in files:
        with open(os.path.join(a.out, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    with open(os.path.join(a.page, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    cached = ["./"] + ["./" + n for n in files]
    worker = worker.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(cached))
    with open(os.path.join(a.out, "sw.js"), "w", encoding="utf-8") as f:
        f.write(worker)

    total = 0
    for name in sorted(os.listdir(a.out)):
        with open(os.path.join(a.out, name), "rb") as f:
            data = f.read()
        z = len(gzip.compress(data, 9))
        total += z
        print(f"  {name:22} {len(data):>9} bytes, {z:>8} gzipped")
    print(f"  site total gzipped: {total} bytes ({total / 1e6:.2f} MB) in {a.out}")


if __name__ == "__main__":
    main()
