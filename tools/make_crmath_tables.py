#!/usr/bin/env python3
"""Writes the constant tables of the correctly rounded maths library and the
table of test cases it is held against, both from mpmath at high precision.

  tools/make_crmath_tables.py framework/numeric/src/crmath_tables.inc tests/math/crmath_cases.inc

Needs python3-mpmath. The outputs are committed, so a build needs neither.
"""
import math
import random
import struct
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 2000

FIX_LIMBS = 12          # 32-bit limbs, the top one the integer part
FIX_FRACTION_BITS = 352


def hexd(v):
    """A double as a C hexadecimal floating literal."""
    return rn(v).hex()


def dd(v):
    hi = rn(v)
    lo = rn(v - mpf(hi))
    return "{%s, %s}" % (hexd(hi), hexd(lo))


def fix_limbs(v):
    n = int(mpmath.floor(v * mpf(2) ** FIX_FRACTION_BITS))
    return ", ".join("0x%08xu" % ((n >> (32 * i)) & 0xFFFFFFFF) for i in range(FIX_LIMBS))


def tables(out):
    pi = mp.pi
    w = []
    frac = 2 / pi
    for _ in range(52):
        frac *= 2 ** 32
        word = int(mpmath.floor(frac))
        w.append(word)
        frac -= word
    out.write("// Written by tools/make_crmath_tables.py; do not edit.\n\n")
    out.write("// 2/pi = sum of kTwoOverPi[j] x 2^(-32 (j + 1)).\n")
    out.write("constexpr int kTwoOverPiWords = %d;\n" % len(w))
    out.write("constexpr std::uint32_t kTwoOverPi[kTwoOverPiWords] = {\n")
    for i in range(0, len(w), 6):
        out.write("    " + ", ".join("0x%08xu" % x for x in w[i:i + 6]) + ",\n")
    out.write("};\n\n")
    out.write("// Nearest doubles.\n")
    out.write("constexpr double kPi = %s;\n" % hexd(pi))
    out.write("constexpr double kPiOver2 = %s;\n" % hexd(pi / 2))
    out.write("constexpr double kPiOver4 = %s;\n" % hexd(pi / 4))
    out.write("constexpr double kThreePiOver4 = %s;\n\n" % hexd(3 * pi / 4))
    out.write("// Double-double values.\n")
    out.write("constexpr DD kPiDd = %s;\n" % dd(pi))
    out.write("constexpr DD kPiOver2Dd = %s;\n\n" % dd(pi / 2))
    out.write("// Fixed-point values, least significant limb first.\n")
    out.write("constexpr std::uint32_t kPiFix[%d] = {%s};\n" % (FIX_LIMBS, fix_limbs(pi)))
    out.write("constexpr std::uint32_t kPiOver2Fix[%d] = {%s};\n\n" % (FIX_LIMBS, fix_limbs(pi / 2)))
    out.write("// (-1)^k / (2k + 1)! and (-1)^k / (2k)! for k = 1, 2, ...\n")
    out.write("constexpr int kSinCosTerms = 15;\n")
    out.write("constexpr DD kSinCoef[kSinCosTerms] = {\n")
    for k in range(1, 16):
        out.write("    %s,\n" % dd(mpf(-1) ** k / mpmath.factorial(2 * k + 1)))
    out.write("};\n")
    out.write("constexpr DD kCosCoef[kSinCosTerms] = {\n")
    for k in range(1, 16):
        out.write("    %s,\n" % dd(mpf(-1) ** k / mpmath.factorial(2 * k)))
    out.write("};\n\n")
    out.write("// (-1)^k / (2k + 1) for k = 1, 2, ...\n")
    out.write("constexpr int kAtanTerms = 10;\n")
    out.write("constexpr DD kAtanCoef[kAtanTerms] = {\n")
    for k in range(1, 11):
        out.write("    %s,\n" % dd(mpf(-1) ** k / (2 * k + 1)))
    out.write("};\n\n")
    out.write("// atan(k / 256) for k = 0 .. 256.\n")
    out.write("constexpr DD kAtanOf256ths[257] = {\n")
    for k in range(257):
        out.write("    %s,\n" % dd(mpmath.atan(mpf(k) / 256)))
    out.write("};\n\n")
    out.write("// atan(k / 64) for k = 0 .. 64.\n")
    out.write("constexpr DD kAtanOfSixtyFourths[65] = {\n")
    for k in range(65):
        out.write("    %s,\n" % dd(mpmath.atan(mpf(k) / 64)))
    out.write("};\n")


def rn(v):
    """The double nearest to v, ties to even, subnormals included (one
    rounding, where float() would round to 53 bits and then again)."""
    v = mpf(v)
    if v == 0:
        return 0.0
    if abs(v) < mpf(2) ** -1022:
        n = int(mpmath.nint(abs(v) * mpf(2) ** 1074))
        return (-1.0 if v < 0 else 1.0) * float(n) * 2.0 ** -1074
    with mpmath.workprec(53):
        r = +v
    return float(r)


def bits(d):
    return "0x%016xu" % struct.unpack("<Q", struct.pack("<d", d))[0]


def cases(out):
    mp.prec = 400
    rng = random.Random(20261225)
    cos_args = set()
    # The watermark's turning: 2 x turns x t x pi, t a frame's share of the span.
    for _ in range(1500):
        turns = rng.choice([rng.randint(-8, 8), rng.randint(-1000, 1000),
                            rng.randint(-2 ** 31, 2 ** 31 - 1)])
        frames = rng.randint(1, 600)
        t = rng.randint(0, frames) / frames
        cos_args.add(2.0 * float(turns) * t * 3.141592653589793)
    for _ in range(800):
        cos_args.add(rng.uniform(-7.0, 7.0))
    for _ in range(400):
        cos_args.add(rng.choice([-1, 1]) * 2.0 ** rng.uniform(-40, 1020))
    # Next to multiples of pi/2, where the reduction cancels most.
    for _ in range(400):
        k = rng.randint(1, 2 ** rng.randint(1, 40))
        d = float(k * mp.pi / 2)
        for step in range(-2, 3):
            cos_args.add(d + step * 2.0 ** -40 * d if step else d)
    cos_args |= {0.0, -0.0, 2.0 ** -30, 1e-300, 5e-324, 0.5, 1.0, 1e22, 1.7976931348623157e308}
    cos_args = sorted(cos_args, key=lambda v: (abs(v), v))

    atan_args = set()
    for _ in range(1500):  # pixel offsets from a dial centre, up to 4K frames
        atan_args.add((float(rng.randint(-2160, 2160)), float(rng.randint(-3840, 3840))))
    for _ in range(500):
        atan_args.add((rng.uniform(-10, 10), rng.uniform(-10, 10)))
    for _ in range(500):
        atan_args.add((rng.choice([-1, 1]) * 2.0 ** rng.uniform(-1070, 1020),
                       rng.choice([-1, 1]) * 2.0 ** rng.uniform(-1070, 1020)))
    for _ in range(300):  # ratios near 1, near 2^-62 and near 2^62
        x = rng.uniform(1, 2)
        e = rng.choice([0, -60, -61, -62, -63, -64, 60, 62, 64])
        atan_args.add((rng.choice([-1, 1]) * x * 2.0 ** e, rng.choice([-1, 1]) * rng.uniform(1, 2)))
    atan_args = sorted(atan_args)

    out.write("// Written by tools/make_crmath_tables.py from mpmath at %d bits; do not edit.\n" % mp.prec)
    out.write("// Arguments and the correctly rounded results, as IEEE bit patterns.\n\n")
    out.write("constexpr UnaryCase kCosCases[] = {\n")
    for a in cos_args:
        out.write("    {%s, %s},\n" % (bits(a), bits(rn(mpmath.cos(mpf(a))))))
    out.write("};\n\n")
    out.write("constexpr UnaryCase kSinCases[] = {\n")
    for a in cos_args:
        # mpmath has no signed zero: sin keeps the sign of a zero argument.
        out.write("    {%s, %s},\n" % (bits(a), bits(a if a == 0 else rn(mpmath.sin(mpf(a))))))
    out.write("};\n\n")
    out.write("constexpr BinaryCase kAtan2Cases[] = {\n")
    for y, x in atan_args:
        out.write("    {%s, %s, %s},\n" % (bits(y), bits(x), bits(rn(mpmath.atan2(mpf(y), mpf(x))))))
    out.write("};\n")


def main():
    with open(sys.argv[1], "w") as out:
        tables(out)
    with open(sys.argv[2], "w") as out:
        cases(out)


if __name__ == "__main__":
    main()
