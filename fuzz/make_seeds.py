#!/usr/bin/env python3
"""Writes the seed inputs of the ProcessFrame targets into fuzz/corpus/<name>/.

Each seed follows the byte layout that frame_harness.cpp reads (the target's
own setting bytes first), so that the fuzzers start from honest frames, each
kind of failing host call, missing objects, odd lengths and special times
instead of having to discover that layout. Inputs that the fuzzers found are
kept beside these under their own names; this script only rewrites its own.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

SPECIALS = ["nan", "inf", "-inf", "0", "-0", "max", "lowest", "denorm", "min", "1e-30",
            "3e9", "-3e9", "2^31", "2^24+1"]


def flt(value):
    """Bytes that Reader::Float turns into `value` (a number or a SPECIALS name)."""
    if isinstance(value, str):
        idx = SPECIALS.index(value)
        return [200 + (idx - 200 % len(SPECIALS)) % len(SPECIALS)]
    k = round((value + 0.5) * 10)
    assert 0 <= k < 60
    return [k]


def u32(v):
    return list(struct.pack(">I", v & 0xFFFFFFFF))


def frame(w=8, h=6, audio=20, lengths=None, fails=None, missing=0, start=(2.0, 50), cur=1.0,
          size_kind=0):
    """One harness input: lengths[i] / fails[i] are byte lists for slot i."""
    lengths = lengths or {}
    fails = fails or {}
    b = [w, h, size_kind, audio, 0]
    for slot in range(6):
        b += lengths.get(slot, [0])  # kind < 150: the nominal length
        if slot != 0:
            b += [w, h]
        b += fails.get(slot, [0])
    b += [0x10, 0x80, 0x33, 0xF0, 0x07, 0x55, 0xAA, 0x01]  # palette
    b += [missing]
    if start is None:
        b += [255]
    else:
        b += [0] + flt(start[0]) + u32(start[1])
    b += flt(cur)
    return b


def harness_cases():
    cases = {
        "start": frame(cur=0.0),
        "middle": frame(cur=1.0),
        "end": frame(cur=2.0),
        "beyond": frame(cur=5.0),
        "negative-time": frame(cur=-0.5),
        "no-start": frame(start=None),
        "zero-span": frame(start=(0.0, 0)),
        "negative-span": frame(start=(-0.5, -1)),
        "nan-span": frame(start=("nan", 10)),
        "nan-time": frame(cur="nan"),
        "inf-time": frame(cur="inf"),
        "minus-inf-time": frame(cur="-inf"),
        "huge-time": frame(cur="3e9"),
        "denorm-span": frame(start=("denorm", 1), cur="max"),
        "one-pixel": frame(w=1, h=1, audio=1),
        "empty-frame": frame(w=0, h=0, audio=0),
        "odd-audio": frame(lengths={5: [150]}),
        "short-output": frame(lengths={4: [156]}),
        "long-output": frame(lengths={4: [168]}),
        "short-input": frame(lengths={0: [156], 1: [157]}),
        "negative-length": frame(lengths={4: [210, 3]}),
        "min-length": frame(lengths={0: [220]}),
        "over-reported-input": frame(lengths={1: [231, 100]}),
        "over-reported-output": frame(lengths={4: [230, 0]}),
        "over-reported-audio": frame(lengths={2: [231, 0], 5: [232, 0]}),
        "wrapping-size": frame(size_kind=204),
        "too-large-size": frame(size_kind=205),
        "all-missing": frame(missing=0xFF),
        "output-missing": frame(missing=0xD0),
        "audio-missing": frame(missing=0xE4),
    }
    # Fix the bytes read after a special size kind (one extra byte for 200).
    cases["negative-width"] = frame(size_kind=200)[:3] + [5] + frame(size_kind=200)[3:]
    for slot in range(6):
        for how, name in enumerate(["query-buffer", "query-format", "get-buffer", "get-size",
                                    "null-data", "query-and-get"]):
            cases[f"fail-{name}-{slot}"] = frame(fails={slot: [200 + (how - 200 % 6) % 6, slot * 40]})
    cases["wide-frame"] = frame(size_kind=190)[:3] + [100, 40] + frame(size_kind=190)[3:]
    return cases


TARGETS = {
    "crossfade": {"black": [0], "colour": [200] + u32(0x00336699), "white": [255] + u32(0x00FFFFFF)},
    "fade": {"in-black": [1, 0], "out-black": [0, 0], "in-colour": [1, 200] + u32(0x00FF8000),
             "out-colour": [0, 200] + u32(0x0000FF00)},
    "chromakey": {"chromakey": [0], "overlay": [200]},
    "wipe": {**{f"pattern-{t:02d}": [t + 1] for t in range(1, 14)},
             "pattern-none": [0], "pattern-past": [15], "pattern-any": [240] + u32(0x7FFFFFFF)},
    "watermark": {**{f"preset-{p}": [p, 0, 0] for p in range(5)},
                  "swapped": [0, 0, 128],
                  "custom": [1, 200, 150, 50, 120, 60, 75, 25, 25, 75, 100, 150, 3, 5, 0],
                  "custom-extremes": [2, 200, 210, 211, 212, 213, 200, 0, 199, 100, 213, 210,
                                      230, 225, 200]},
}


def kernel_cases():
    """Inputs of kernels_fuzz.cpp: kernel, length, weight, colour, pixel bytes."""
    pool = [(i * 37 + 11) % 256 for i in range(64)]
    cases = {}
    names = ["blend", "through-colour", "samples", "fade", "fade-samples", "scale", "watermark"]
    for which, name in enumerate(names):
        for n in (0, 1, 3, 31, 32, 96, 97, 301, 1000):
            for den, num in ((2, 1), (3, 1), (64, 17)):
                body = [which, n >> 4, n & 15, 0, den - 1, num] + u32(0x00204080) + [3, 5]
                if name == "scale":
                    body += flt(1.0) + flt(2.0)
                if name == "watermark":
                    body += [7, 5, n % 5, 0] + flt(2.0) + flt(1.0)
                cases[f"seed-{name}-{n}-{num}of{den}"] = body + pool
        special = [which, 3, 0, 200] + u32(0x00FFFFFF) + [1, 2]
        cases[f"seed-{name}-special-weight"] = special + [0] * 12 + pool
    return cases


def main():
    d = os.path.join(ROOT, "kernels")
    os.makedirs(d, exist_ok=True)
    for name, body in kernel_cases().items():
        write(d, name, body)
    harness = harness_cases()
    for target, settings in TARGETS.items():
        d = os.path.join(ROOT, target)
        os.makedirs(d, exist_ok=True)
        names = list(settings)
        # Every setting with the plain frame; the harness cases spread over
        # the settings so that each target keeps a few dozen seeds.
        for name, prefix in settings.items():
            write(d, f"seed-{name}", prefix + harness["middle"])
        for i, (case, body) in enumerate(harness.items()):
            name = names[i % len(names)]
            write(d, f"seed-{case}-{name}", settings[name] + body)


def write(d, name, data):
    with open(os.path.join(d, name), "wb") as f:
        f.write(bytes(data))


if __name__ == "__main__":
    main()
