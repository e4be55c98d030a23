#!/usr/bin/env python3
"""Fails when a label of the game shows a character that the web build's cut fonts lack.

Reads headless dumps (one JSON object a line) on stdin and checks every character of their
labels against the cmap of each font in FONT_DIR. Usage: ... | check-font-glyphs.py FONT_DIR
"""
import json
import os
import subprocess
import sys

font_dir = sys.argv[1]
chars = set()
for line in sys.stdin:
    line = line.strip()
    if line.startswith("{"):
        for text in json.loads(line).get("labels", {}).values():
            chars |= {c for c in text if not c.isspace()}
if not chars:
    sys.exit("check-font-glyphs: no labels in the dumps on stdin")
python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
code = (
    "import sys\nfrom fontTools.ttLib import TTFont\n"
    "print(' '.join(str(c) for c in TTFont(sys.argv[1]).getBestCmap()))"
)
failed = 0
checked = 0
for name in sorted(os.listdir(font_dir)):
    if not name.endswith(".ttf"):
        continue
    out = subprocess.run([python, "-c", code, os.path.join(font_dir, name)], check=True, capture_output=True, text=True)
    checked += 1
    have = {chr(int(c)) for c in out.stdout.split()}
    missing = sorted(chars - have)
    if missing:
        failed += 1
        print(f"FAIL: {name} lacks {' '.join(f'{c} (U+{ord(c):04X})' for c in missing)}")
    else:
        print(f"ok: {name} has all {len(chars)} characters of the labels")
print(f"fonts: {checked - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
