#!/usr/bin/env python3
"""Cuts the game's fonts down to the glyphs it can show, for the web build's download.

The glyphs: printable ASCII and Latin-1 (numbers, labels, names typed anywhere) and every other
character found in the game's sources and level files, also where written as \\u escapes. Uses fontTools (Debian's
python3-fonttools). Usage: subset-fonts.py OUT_DIR SOURCE_DIR... -- FONT...
"""
import os
import re
import subprocess
import sys


def glyphs(dirs):
    chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xA0, 0x100)}
    for d in dirs:
        for root, _, files in os.walk(d):
            for f in files:
                if f.endswith((".cpp", ".h", ".json")):
                    with open(os.path.join(root, f), encoding="utf-8", errors="ignore") as fh:
                        text = fh.read()
                    chars |= {c for c in text if ord(c) >= 0x20}
                    # Characters written as escapes in C++ strings and JSON.
                    for code in re.findall(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})", text):
                        chars.add(chr(int(code[0] or code[1], 16)))
    return "".join(sorted(chars))


def main(argv):
    if "--" not in argv or len(argv) < 4:
        sys.exit(__doc__)
    split = argv.index("--")
    out_dir, dirs, fonts = argv[1], argv[2:split], argv[split + 1:]
    os.makedirs(out_dir, exist_ok=True)
    text = glyphs(dirs)
    for font in fonts:
        out = os.path.join(out_dir, os.path.basename(font))
        # Debian's fontTools lives with Debian's python, whatever python3 is first on PATH.
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        subprocess.run([python, "-m", "fontTools.subset", font, "--text=" + text, "--output-file=" + out,
                        "--layout-features=kern", "--no-hinting", "--desubroutinize"], check=True)
        print(f"{os.path.basename(font)}: {os.path.getsize(font)} -> {os.path.getsize(out)} bytes, {len(text)} characters")


if __name__ == "__main__":
    main(sys.argv)
