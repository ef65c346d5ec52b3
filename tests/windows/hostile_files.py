#!/usr/bin/env python3
"""dravik-render.exe's frame on hostile BMP and WAV files: headers whose sizes
sit at the ends of their 32-bit fields. Each must end at once with exit
status 1 and one line naming the file, write no output and leave no
temporary file, on x64 and x86 alike.

usage: hostile_files.py WINE WINDOWS_HOST WORK_DIR
"""
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_render import picture, wav  # noqa: E402

# A run still going after this long is taken as one that never ends.
HANG_SECONDS = 60


def riff(*chunks):
    body = b"WAVE" + b"".join(tag + struct.pack("<I", size) + data for tag, size, data in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(channels, rate):
    return struct.pack("<HHIIHH", 1, channels, rate, (rate * channels * 2) & 0xFFFFFFFF,
                       (channels * 2) & 0xFFFF, 16)


def bmp(width, height, offset=54, pixels=b"\0" * 64):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, offset) + info + pixels


HOSTILE = {
    # A chunk size that wraps a 32-bit offset back to the chunk itself.
    "endless.wav": b"RIFF" + struct.pack("<I", 20) + b"WAVEJUNK" + struct.pack("<I", 0xFFFFFFF8) + b"\0" * 8,
    # More channels than a 16-bit block align can hold.
    "channels.wav": riff((b"fmt ", 16, fmt(65535, 48000)), (b"data", 8, b"\0" * 8)),
    "rate.wav": riff((b"fmt ", 16, fmt(2, 0)), (b"data", 8, b"\0" * 8)),
    "huge.bmp": bmp(65536, 65536),
    "offset.bmp": bmp(3, 2, offset=0xFFFFFFF0),
    "lowest.bmp": bmp(3, -2 ** 31),
}

CASES = [
    # (name, frame arguments, the file the message names, what it says)
    ("wav chunk size 0xFFFFFFF8", ["--audio-a", "endless.wav"], "endless.wav", "is no 16-bit PCM WAV file"),
    ("wav of 65535 channels", ["--audio-a", "channels.wav"], "channels.wav", "declares 65535 channels"),
    ("wav at 0 Hz", ["--audio-a", "rate.wav"], "rate.wav", "declares a sample rate of 0 Hz"),
    ("bmp of 65536 x 65536", ["--picture", "huge.bmp"], "huge.bmp", "cut short"),
    ("bmp rows past 4 GB", ["--picture", "offset.bmp"], "offset.bmp", "cut short"),
    ("bmp height -2^31", ["--picture", "lowest.bmp"], "lowest.bmp", "no usable size"),
]


def main():
    wine, host, work = sys.argv[1:4]
    host = os.path.abspath(host)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    inputs = dict(HOSTILE, **{"a.bmp": picture(1, 8, 4), "a.wav": wav(1, 400)})
    for name, data in inputs.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    failures = 0
    for name, extra, named, says in CASES:
        args = ["frame", "VideoFadeIn", "--time", "0.5", "-o", "OUT.bmp"]
        if extra[0] == "--picture":
            args += ["--a", extra[1]]
        else:
            args += ["--a", "a.bmp"] + extra + ["--audio-out", "OUT.wav"]
        try:
            r = subprocess.run([wine, host] + args, cwd=work, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=HANG_SECONDS)
        except subprocess.TimeoutExpired:
            failures += 1
            print("FAILED: %s: still running after %d s" % (name, HANG_SECONDS))
            continue
        err = r.stderr.decode("utf-8", "replace")
        lines = [line for line in err.splitlines() if line]
        left = sorted(p for p in os.listdir(work) if p.startswith("OUT.") or p.endswith(".part"))
        problems = []
        if r.returncode != 1:
            problems.append("exit status %d" % r.returncode)
        if len(lines) != 1 or named not in lines[0] or says not in lines[0]:
            problems.append("stderr %r, not one line naming %s with %r" % (err, named, says))
        if left:
            problems.append("left %s" % ", ".join(left))
        for p in left:
            os.remove(os.path.join(work, p))
        if problems:
            failures += 1
            print("FAILED: %s: %s" % (name, "; ".join(problems)))
        else:
            print("refused: %s: %s" % (name, lines[0]))
    print("%d of %d cases failed" % (failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
