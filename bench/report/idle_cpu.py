#!/usr/bin/env python3
"""Prints the number of the CPU that was idlest over the next second
(from /proc/stat), to pin the one-thread benchmarks to, and its idle share
in percent. CPU 0, which takes most interrupts, only when it is the only
one. With --count N, the N idlest CPUs instead, comma-separated and in
order of number (CPU 0 last to be taken), for taskset."""
import sys
import time


def idle():
    out = {}
    for line in open("/proc/stat"):
        parts = line.split()
        if parts[0].startswith("cpu") and parts[0] != "cpu":
            values = list(map(int, parts[1:]))
            out[int(parts[0][3:])] = (values[3] + values[4], sum(values))
    return out


before = idle()
time.sleep(1.0)
after = idle()
share = {c: (after[c][0] - before[c][0]) / max(1, after[c][1] - before[c][1]) for c in after}
if len(sys.argv) == 3 and sys.argv[1] == "--count":
    idlest = sorted(share, key=lambda c: (c != 0, share[c]), reverse=True)[:int(sys.argv[2])]
    print(",".join(map(str, sorted(idlest))))
    sys.exit(0)
candidates = [c for c in share if c != 0] or list(share)
best = max(candidates, key=lambda c: (share[c], c))
print(best, f"{share[best] * 100:.0f}")
