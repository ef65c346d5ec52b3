#!/usr/bin/env python3
"""Turns the suite's frame dumps into PNG files for looking at by eye.

    frames.py DUMP_DIR OUT_DIR

For each pair listed in DUMP_DIR/pairs.txt it writes OUT_DIR/<Family>_<Case>.png:
our output on the left, the FFmpeg peer's on the right, the two inputs
A and B small underneath. Only the standard library is used.
"""
import struct
import sys
import zlib
from pathlib import Path


def read_ppm(path):
    data = path.read_bytes()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit P6 file")
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + w * h * 3]
    return w, h, [pixels[y * w * 3:(y + 1) * w * 3] for y in range(h)]


def half(img):
    w, h, rows = img
    out = []
    for y in range(0, h - 1, 2):
        r = rows[y]
        out.append(b"".join(r[x * 3:x * 3 + 3] for x in range(0, w - 1, 2)))
    return w // 2, h // 2, out


def compose(grid, gap=8, background=b"\x30\x30\x30"):
    """grid: list of rows, each a list of images; rows are stacked."""
    width = max(sum(img[0] for img in row) + gap * (len(row) - 1) for row in grid)
    lines = []
    for i, row in enumerate(grid):
        if i:
            lines += [background * width] * gap
        height = max(img[1] for img in row)
        for y in range(height):
            parts = []
            for j, (w, h, rows) in enumerate(row):
                if j:
                    parts.append(background * gap)
                parts.append(rows[y] if y < h else background * w)
            line = b"".join(parts)
            lines.append(line + background * (width - len(line) // 3))
    return width, len(lines), lines


def write_png(path, img):
    w, h, rows = img
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, body):
        c = kind + body
        return struct.pack(">I", len(body)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    path.write_bytes(png)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    dump, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    inputs = [half(read_ppm(dump / "input_A.ppm")), half(read_ppm(dump / "input_B.ppm"))]
    for line in (dump / "pairs.txt").read_text().splitlines():
        family, case, peer = line.split()
        ours = read_ppm(dump / f"ours_{family}_{case}.ppm")
        theirs = read_ppm(dump / f"peer_{peer}.ppm")
        write_png(out / f"{family}_{case}.png", compose([[ours, theirs], inputs]))
        print(out / f"{family}_{case}.png")


if __name__ == "__main__":
    main()
