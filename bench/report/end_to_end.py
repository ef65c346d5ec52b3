#!/usr/bin/env python3
"""The end-to-end rows of end_to_end.sh as JSON: the medians of each
command's runs, the table and the targets as "N of M cases".

  end_to_end.py ROWS RUNS CORES LOAD_BEFORE LOAD_AFTER NPROC [STATS...]

ROWS holds one run a line: SIZE JOB CORES SIDE WALL USER SYSTEM PEAK_KB."""
import json
import statistics
import sys
from collections import defaultdict

rows_path, runs, three, load_before, load_after, nproc, *stats = sys.argv[1:]
runs = defaultdict(list)
for line in open(rows_path):
    size, job, cores, side, wall, user, system, peak = line.split()
    runs[(size, job, cores, side)].append((float(wall), float(user) + float(system), int(peak) / 1024))


def median(key, i):
    return statistics.median(r[i] for r in runs[key])


JOBS = {"x264": "x264 veryfast", "raw": "rawvideo into NUT (BGR)"}
# Wall-time ratio FFmpeg / ours each job must reach, on 3 cores and on all.
TARGETS = {("x264", "3"): 1.5, ("x264", "all"): 1.8, ("raw", "3"): 3.0, ("raw", "all"): 3.0}
cases = sorted({k[:3] for k in runs}, key=lambda k: (k[1], int(k[0].split("x")[0]), k[2] != "3"))
table = []
speed = defaultdict(list)
memory = []
for size, job, cores in cases:
    ours, theirs = (size, job, cores, "ours"), (size, job, cores, "ffmpeg")
    if not runs[ours] or not runs[theirs]:
        continue
    row = {"size": size, "job": job, "cores": cores, "runs": len(runs[ours])}
    for side, key in (("ours", ours), ("ffmpeg", theirs)):
        row[side] = {"wall_s": median(key, 0), "cpu_s": median(key, 1), "peak_mb": median(key, 2),
                     "wall_runs": [r[0] for r in runs[key]]}
    row["speedup"] = row["ffmpeg"]["wall_s"] / row["ours"]["wall_s"]
    table.append(row)
    speed[job].append(row)
    memory.append(row)

md = []
md.append(f"The wipe (`VideoWipe`) over two 10 s clips (H.264 yuv420p, 25 fps, 50 frames of "
          f"transition), the whole command timed, output piped to /dev/null on both sides; "
          f"medians of {table[0]['runs'] if table else 0} runs alternating with FFmpeg's; "
          f"3 cores: both pinned to CPUs {three} with taskset; all: {nproc} CPUs. Both sides "
          f"take their thread counts from the CPUs they may use. Load average (1, 5, 15 min) "
          f"{load_before} before, {load_after} after: the machine is shared, so the times carry "
          f"other programs' load.")
md.append("")
md.append("| job | size | cores | dravik-render wall / CPU / peak RSS | FFmpeg CLI wall / CPU / peak RSS | FFmpeg / ours |")
md.append("|---|---|---|---|---|---|")
for r in table:
    o, t = r["ours"], r["ffmpeg"]
    md.append(f"| {JOBS[r['job']]} | {r['size']} | {r['cores']} | {o['wall_s']:.2f} s / {o['cpu_s']:.2f} s / "
              f"{o['peak_mb']:.0f} MB | {t['wall_s']:.2f} s / {t['cpu_s']:.2f} s / {t['peak_mb']:.0f} MB | "
              f"{r['speedup']:.2f} |")
md.append("")
for job, words in (("raw", "rawvideo output at least 3x faster than the FFmpeg CLI"),
                   ("x264", "x264 veryfast at least 1.5x faster on 3 cores and 1.8x on all cores")):
    rows = speed.get(job, [])
    met = [r for r in rows if r["speedup"] >= TARGETS[(job, r["cores"])]]
    md.append(f"- {words}: {len(met)} of {len(rows)} cases")
met = [r for r in memory if r["ours"]["peak_mb"] <= r["ffmpeg"]["peak_mb"]]
md.append(f"- peak resident memory at most the FFmpeg CLI's: {len(met)} of {len(memory)} cases")
for path in stats:
    md.append("")
    md.append(f"dravik-render's own account of a rawvideo run (`--stats`, {path.rsplit('stats-', 1)[-1][:-4]}):")
    md.append("")
    md.append("```")
    md += open(path).read().strip().splitlines()
    md.append("```")

print(json.dumps({"rows": table, "cores_pinned": three, "load_before": load_before,
                  "load_after": load_after, "markdown": md}, indent=1))
