#!/usr/bin/env python3
"""Draws the effects' 80 x 60 24-bit icon bitmaps into resources/icons/.

Each icon shows what its effect does: a blend of two pictures, a rise out of
black, a fall into black, a wipe edge, a small logo over a picture.
"""
import math
import re
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
IDS = ROOT / "resources" / "include" / "dravik" / "resources" / "ids.h"

W, H = 80, 60


def write_bmp(path, pixel):
    stride = (W * 3 + 3) & ~3
    rows = []
    for y in range(H):  # bottom row first
        row = bytearray()
        for x in range(W):
            r, g, b = pixel(x, H - 1 - y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - W * 3)
        rows.append(bytes(row))
    image = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(image), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(image), 3780, 3780, 0, 0)
    path.write_bytes(header + info + image)


def clip_a(x, y):  # warm stripes
    return (230, 120 + (x * 2) % 60, 40) if (x // 8) % 2 else (200, 80, 30)


def clip_b(x, y):  # cool circle
    d = math.hypot(x - 40, y - 30)
    return (40, 90, 220) if d < 20 else (20, 160, 200)


def mix(c1, c2, t):
    return tuple(int(a * (1 - t) + b * t) for a, b in zip(c1, c2))


def cross_fade(x, y):
    return mix(clip_a(x, y), clip_b(x, y), x / (W - 1))


def fade_in(x, y):
    return mix((0, 0, 0), clip_a(x, y), x / (W - 1))


def fade_out(x, y):
    return mix(clip_a(x, y), (0, 0, 0), x / (W - 1))


def wipe(x, y):
    edge = 30 + (y - 30) * 0.4
    if abs(x - edge) < 1.5:
        return (255, 255, 255)
    return clip_b(x, y) if x < edge else clip_a(x, y)


def watermark(x, y):
    if 54 <= x < 74 and 6 <= y < 21:
        inner = 58 <= x < 70 and 9 <= y < 18
        return mix(clip_a(x, y), (255, 255, 255) if inner else (30, 30, 30), 0.6)
    return clip_a(x, y)


DRAWINGS = {
    "IDB_CROSSFADE": cross_fade,
    "IDB_FADEIN": fade_in,
    "IDB_FADEOUT": fade_out,
    "IDB_WIPE": wipe,
    "IDB_WATERMARK": watermark,
}


def bitmap_rows():
    """The ids table's embedded bitmaps: (name, file name)."""
    row = re.compile(r"#define\s+(\w+)\s+\d+\s*/\*\s*BITMAP\s+(\S+)\s*\*/")
    for line in IDS.read_text().splitlines():
        m = row.match(line)
        if m:
            yield m.group(1), Path(m.group(2)).name


def main(out_dir):
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    for name, file_name in bitmap_rows():
        if name not in DRAWINGS:
            sys.exit(f"no drawing for {name} of {IDS}")
        write_bmp(out / file_name, DRAWINGS[name])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ROOT / "resources" / "icons")
