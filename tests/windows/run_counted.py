#!/usr/bin/env python3
"""Runs a test client and passes only when it exits 0 and its last line of
output is "N passed, 0 failed" with N > 0 (script hosts exit 0 even when a
script stops on an error, so the count is what tells).

usage: run_counted.py [--save FILE] COMMAND [ARG...]
(--save keeps the output, for comparing runs on other architectures)
"""
import re
import subprocess
import sys

args = sys.argv[1:]
save = None
if args[:1] == ["--save"]:
    save, args = args[1], args[2:]
r = subprocess.run(args, capture_output=True)
out = r.stdout.decode(errors="replace").replace("\r\n", "\n")
if save:
    with open(save, "w") as f:
        f.write(out)
sys.stdout.write(out)
sys.stderr.write(r.stderr.decode(errors="replace"))
lines = [l for l in out.split("\n") if l.strip()]
m = re.fullmatch(r"(\d+) passed, (\d+) failed", lines[-1].strip()) if lines else None
if r.returncode != 0 or not m or int(m.group(1)) == 0 or int(m.group(2)) != 0:
    print("run_counted: exit %d, last line %r" % (r.returncode, lines[-1] if lines else ""))
    sys.exit(1)
