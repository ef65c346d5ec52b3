#!/usr/bin/env python3
"""Writes the benchmark table and charts from one run of the suite.

    report.py --json RUN.json --catalogue CATALOGUE.txt --out DIR
              [--notes NOTES.md] [--elapsed SECONDS] [--revision REV]

RUN.json is Google Benchmark's JSON output (repetitions reported as
aggregates; the median is used), CATALOGUE.txt the suite's --catalogue
listing. Writes DIR/latest.md, DIR/peers.png and DIR/scaling.png (gnuplot).
Only the standard library is used.
"""
import argparse
import json
import os
import re
import subprocess
from pathlib import Path

SIZES = ["1280x720", "1920x1080", "3840x2160"]
MAIN_SIZE = "1920x1080"

# Every row the table should have, in its order. A row whose benchmark is
# absent from the run is listed as missing rather than left out.
EXPECTED = (
    [("CrossFade", c) for c in ("Plain", "ThroughBlack", "ThroughWhite")]
    + [("FadeIn", "Black"), ("FadeOut", "Black"), ("ChromaKey", "Scale")]
    + [("Wipe", c) for c in (
        "LeftToRight", "RightToLeft", "TopToBottom", "BottomToTop", "CircleFromCenter",
        "CircleToCenter", "Checkerboard", "HorizontalBlind", "VerticalBlind", "HorizontalPart",
        "VerticalPart", "ClockwiseDial", "CounterClockwiseDial")]
    + [("Watermark", c) for c in (
        "WatermarkLogo", "SpinIn", "SpinOut", "ShrinkToCenter", "GrowFromCenter")]
)
EXPECTED_AUDIO = ["CrossFade", "Fade", "Wipe"]

# Targets, reported, never asserted.
MEMCPY_TARGET = 1.5
PEER_TARGET = 2.0
LINEAR_TARGET = 0.10
SCALING_TARGET = 0.8
# A threaded case that moves this share of the most traffic any case moved
# counts as limited by memory bandwidth.
BANDWIDTH_BOUND = 0.75


def to_ms(entry, key="real_time"):
    unit = entry.get("time_unit", "ns")
    factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
    return entry[key] * factor


def load_runs(path):
    """Median of each benchmark (or its single run when not repeated)."""
    data = json.loads(Path(path).read_text())
    runs, singles = {}, {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            runs.setdefault(b["run_name"], {"error": b.get("error_message", "error")})
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                runs[b["run_name"]] = b
            elif b.get("aggregate_name") == "cv":
                runs.setdefault("__cv__", {})[b["run_name"]] = b["real_time"]
        else:
            singles.setdefault(b["run_name"], b)
    for name, b in singles.items():
        runs.setdefault(name, b)
    return data.get("context", {}), runs


def load_catalogue(path):
    cases = {}
    for line in Path(path).read_text().splitlines():
        family, case, inputs, peer = line.split()
        cases[(family, case)] = {"inputs": int(inputs), "peer": None if peer == "-" else peer}
    return cases


def fmt_ms(v):
    if v is None:
        return "–"
    if v >= 100:
        return f"{v:.0f}"
    if v >= 10:
        return f"{v:.1f}"
    if v >= 1:
        return f"{v:.2f}"
    return f"{v:.3f}"


def fmt_x(v):
    return "–" if v is None else (f"{v:.1f}" if v >= 10 else f"{v:.2f}")


def yes(ok):
    return "yes" if ok else "**no**"


class Table:
    def __init__(self, runs, catalogue):
        self.runs = runs
        self.catalogue = catalogue

    def time(self, name):
        r = self.runs.get(name)
        return None if r is None or "error" in r else to_ms(r)

    def error(self, name):
        r = self.runs.get(name)
        return r["error"] if r is not None and "error" in r else None

    def case_times(self, family, case):
        return {s: self.time(f"{family}/{case}/{s}") for s in SIZES}

    def memcpy(self, inputs, size):
        return self.time(f"Memcpy/{inputs}in/{size}")

    def peer_times(self, peer):
        return {s: self.time(f"FFmpeg/{peer}/{s}") for s in SIZES}


def linearity(times, sizes=SIZES):
    """Spread of the time per pixel over the sizes, max / min - 1."""
    per_px = []
    for s in sizes:
        t = times.get(s)
        if t is None:
            return None
        w, h = map(int, s.split("x"))
        per_px.append(t / (w * h))
    return max(per_px) / min(per_px) - 1


def frame_rows(table, out):
    rows = []
    head = ("| Case | ms/frame 1280x720 | 1920x1080 | 3840x2160 | memcpy ratio 720 / 1080 / 2160 "
            "| ns/pixel spread, 3 sizes (720 & 1080 only) | Peer | peer time / ours 720 / 1080 / 2160 "
            "| ≤1.5x memcpy @1080 | ≥2x peer @1080 | linear ±10% |")
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    missing = []
    for family, case in EXPECTED:
        info = table.catalogue.get((family, case))
        times = table.case_times(family, case)
        errors = {table.error(f"{family}/{case}/{s}") for s in SIZES} - {None}
        if info is not None and errors:
            out.append(f"| {family}/{case} | failed: {'; '.join(sorted(errors))} | | | | | | | | | |")
            continue
        if info is None or all(v is None for v in times.values()):
            missing.append(f"{family}/{case}")
            out.append(f"| {family}/{case} | missing: kernel not in this build | | | | | | | | | |")
            continue
        base = {s: table.memcpy(info["inputs"], s) for s in SIZES}
        ratio = {s: (times[s] / base[s] if times[s] and base[s] else None) for s in SIZES}
        lin = linearity(times)
        lin_cached = linearity(times, SIZES[:2])
        peer = info["peer"]
        if peer:
            pt = table.peer_times(peer)
            speed = {s: (pt[s] / times[s] if pt[s] and times[s] else None) for s in SIZES}
            peer_cell = f"`{peer}`"
            speed_cell = " / ".join(fmt_x(speed[s]) for s in SIZES)
            peer_ok = yes(speed[MAIN_SIZE] is not None and speed[MAIN_SIZE] >= PEER_TARGET)
        else:
            pt, speed = None, None
            peer_cell, speed_cell, peer_ok = "none", "–", "–"
        rows.append((family, case, times, ratio, lin, peer, pt, speed))
        out.append(
            f"| {family}/{case} | {fmt_ms(times['1280x720'])} | {fmt_ms(times['1920x1080'])} "
            f"| {fmt_ms(times['3840x2160'])} | {' / '.join(fmt_x(ratio[s]) for s in SIZES)} "
            f"| {'–' if lin is None else f'{lin * 100:.0f}% ({lin_cached * 100:.0f}%)'} | {peer_cell} | {speed_cell} "
            f"| {yes(ratio[MAIN_SIZE] is not None and ratio[MAIN_SIZE] <= MEMCPY_TARGET)} "
            f"| {peer_ok} | {yes(lin is not None and lin <= LINEAR_TARGET)} |")
    out.append("| Overlay | no frame work: its frame step returns at once and touches no buffer | | | | | | | | | |")
    mem = {s: table.memcpy(2, s) for s in SIZES}
    mem_lin = linearity(mem) if all(mem.values()) else None
    if mem_lin is not None:
        out.append("")
        out.append(f"For scale: the memcpy baseline's own ns/pixel spread over the three sizes is "
                   f"{mem_lin * 100:.0f}%. Three 1920 x 1080 frames (18.7 MB) still fit in this "
                   "machine's last-level cache, three 3840 x 2160 frames (74.6 MB) do not, so every "
                   "case bound by memory traffic costs more per pixel at 3840 x 2160. The spread in "
                   "brackets, over the two sizes that stay in cache, separates that step from the "
                   "kernel's own behaviour.")
        out.append("")
    return rows, missing


def object_rows(table, out):
    names = sorted({n.rsplit("/", 1)[0] for n in table.runs if n.startswith("Object/")})
    if not names:
        out.append("No effect-object cases in this run.")
        return
    out.append("| Case | ms/frame 1280x720 | 1920x1080 | 3840x2160 | object / kernel 720 / 1080 / 2160 |")
    out.append("|---|---|---|---|---|")
    for name in names:
        kernel = name[len("Object/"):]
        errors = {table.error(f"{name}/{s}") for s in SIZES} - {None}
        if errors:
            out.append(f"| {name} | failed: {'; '.join(sorted(errors))} | | | |")
            continue
        t = {s: table.time(f"{name}/{s}") for s in SIZES}
        k = {s: table.time(f"{kernel}/{s}") for s in SIZES}
        ratio = " / ".join(fmt_x(t[s] / k[s]) if t[s] and k[s] else "–" for s in SIZES)
        out.append(f"| {name} | {fmt_ms(t['1280x720'])} | {fmt_ms(t['1920x1080'])} "
                   f"| {fmt_ms(t['3840x2160'])} | {ratio} |")


def summary(rows):
    def count(pred):
        hits = [f"{r[0]}/{r[1]}" for r in rows if pred(r)]
        return len(hits), hits

    n = len(rows)
    mem_ok, _ = count(lambda r: r[3][MAIN_SIZE] is not None and r[3][MAIN_SIZE] <= MEMCPY_TARGET)
    compared = [r for r in rows if r[5]]
    peer_ok, _ = count(lambda r: r[5] and r[7][MAIN_SIZE] is not None and r[7][MAIN_SIZE] >= PEER_TARGET)
    lin_ok, _ = count(lambda r: r[4] is not None and r[4] <= LINEAR_TARGET)
    lin_cached_ok, _ = count(lambda r: linearity(r[2], SIZES[:2]) is not None
                             and linearity(r[2], SIZES[:2]) <= LINEAR_TARGET)
    _, peer_short = count(lambda r: r[5] and not (r[7][MAIN_SIZE] or 0) >= PEER_TARGET)
    _, mem_short = count(lambda r: not (r[3][MAIN_SIZE] is not None and r[3][MAIN_SIZE] <= MEMCPY_TARGET))
    lines = ["## Summary", "",
             f"- Within {MEMCPY_TARGET} x memcpy at {MAIN_SIZE}, one thread: {mem_ok} of {n} video cases"
             + (f"; short: {', '.join(mem_short)}." if mem_short else "."),
             f"- At least {PEER_TARGET} x faster than the FFmpeg peer at {MAIN_SIZE}: {peer_ok} of "
             f"{len(compared)} compared cases" + (f"; short: {', '.join(peer_short)}." if peer_short else "."),
             f"- Time per pixel within {LINEAR_TARGET * 100:.0f}% over the three sizes: {lin_ok} of {n}; "
             f"over 1280 x 720 and 1920 x 1080 alone (both in cache): {lin_cached_ok} of {n}.",
             "- Threads: see the scaling table below.", ""]
    return lines


def noise(runs):
    """One line on how much the repetitions of the video cases varied."""
    cv = {n: v for n, v in runs.get("__cv__", {}).items()
          if re.match(r"[A-Za-z]+/[^/]+/\d+x\d+$", n) and not n.startswith("Memcpy/")}
    if not cv:
        return []
    values = sorted(cv.values())
    worst = max(cv, key=cv.get)
    return [f"- Repetitions (run in random order, so that a burst of other work hits single "
            f"repetitions of many cases rather than every repetition of one): the coefficient of "
            f"variation of a video case is {values[len(values) // 2] * 100:.1f}% at the median, "
            f"{worst} the worst at {cv[worst] * 100:.1f}%.", ""]


def audio_rows(table, catalogue, out):
    out.append("| Case | µs per block | memcpy ratio | ≤1.5x memcpy |")
    out.append("|---|---|---|---|")
    missing = []
    for family in EXPECTED_AUDIO:
        name = next((n for n in table.runs if n.startswith(f"Audio/{family}/")), None)
        info = catalogue.get(("Audio", family))
        if name is not None and table.error(name):
            out.append(f"| {name} | failed: {table.error(name)} | | |")
            continue
        if name is None or info is None or table.time(name) is None:
            missing.append(f"Audio/{family}")
            out.append(f"| Audio/{family} | missing: kernel not in this build | | |")
            continue
        samples = name.rsplit("/", 1)[1]
        t = table.time(name)
        # The suite's audio baseline copies a "frame" of the block's bytes.
        base = table.time(f"Memcpy/{info['inputs']}in/{int(samples) * 2 // 3}x1")
        ratio = t / base if base else None
        out.append(f"| {name} | {t * 1000:.1f} | {fmt_x(ratio)} | "
                   f"{yes(ratio is not None and ratio <= MEMCPY_TARGET)} |")
    return missing


def scaling_rows(runs, out, cores):
    groups, traffic, failed = {}, {}, set()
    for name, r in runs.items():
        m = re.match(r"Threads/(.+)/(\d+x\d+)/real_time/threads:(\d+)$", name)
        if m and "error" in r:
            failed.add(f"{m.group(1)}: {r['error']}")
        elif m:
            n = int(m.group(3))
            groups.setdefault(m.group(1), {})[n] = r.get("items_per_second")
            # Counters add up over the threads.
            traffic[m.group(1)] = r.get("traffic_frames", 3 * n) / n
    if not groups:
        out.append("No scaling cases in this run.")
        return {}
    counts = sorted({n for g in groups.values() for n in g})
    head = "| Case | " + " | ".join(f"frames/s, {n} thr" for n in counts) + " | speed-up at " + \
        " / ".join(str(n) for n in counts) + " | verdict |"
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    # The memory's limit at N threads: the most traffic that any case, the
    # memcpy included, moved at that thread count.
    frame = 1920 * 1080 * 3
    ceiling = {n: max((g.get(n) or 0) * traffic[c] * frame for c, g in groups.items()) for n in counts}
    for case, g in sorted(groups.items(), key=lambda kv: (kv[0] != "Memcpy/2in", kv[0])):
        one = g.get(1)
        speed = {n: (g[n] / one if one and g.get(n) else None) for n in counts}
        meets = [n for n in counts if speed[n] is not None and speed[n] >= SCALING_TARGET * n]
        short = [n for n in counts if n not in meets]
        if case == "Memcpy/2in":
            bw = " / ".join(f"{g[n] * traffic[case] * frame / 1e9:.0f}" if g.get(n) else "–" for n in counts)
            verdict = f"{bw} GB/s of traffic at {' / '.join(map(str, counts))} threads"
        elif not short:
            verdict = f"meets 0.8 x N up to {max(counts)} threads (all {cores} cores)"
        else:
            first = min(short)
            # Bandwidth-bound when the case moves nearly as many bytes per
            # second as the busiest case of the same thread count.
            case_bw = (g.get(first) or 0) * traffic[case] * frame
            share = case_bw / ceiling[first] if ceiling[first] else 0
            upto = max(meets) if meets else 0
            reached = f"meets 0.8 x N up to {upto} threads; " if upto > 1 else ""
            verdict = (f"{reached}short of 0.8 x N from {first} threads, where its traffic is "
                       f"{share * 100:.0f}% of the most any case moved: "
                       + ("memory bandwidth limits it" if share >= BANDWIDTH_BOUND
                          else "below the memory's limit"))
        out.append(f"| {case} | " + " | ".join(fmt_x(g.get(n)) if g.get(n) else "–" for n in counts)
                   + " | " + " / ".join(fmt_x(speed[n]) for n in counts) + f" | {verdict} |")
    out.append("")
    out.append("The most traffic (frames read and written per second x frame size) that any case "
               "moved: " + " / ".join(f"{ceiling[n] / 1e9:.0f}" for n in counts) + " GB/s at "
               + " / ".join(map(str, counts)) + " threads. A case short of 0.8 x N whose traffic "
               f"reaches {BANDWIDTH_BOUND * 100:.0f}% of that counts as limited by memory bandwidth.")
    for f in sorted(failed):
        out.append(f"| {f.split(':')[0]} | failed:{f.split(':', 1)[1]} | | | | | |")
    return groups


def gnuplot(script, cwd):
    try:
        subprocess.run(["gnuplot"], input=script.encode(), cwd=cwd, check=True,
                       stdout=subprocess.DEVNULL)
        return True
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"gnuplot failed: {e}")
        return False


def peer_chart(rows, outdir):
    compared = [r for r in rows if r[5]]
    if not compared:
        return False
    lines = []
    for family, case, times, _ratio, _lin, peer, pt, _speed in compared:
        vals = []
        for s in SIZES:
            vals += [times[s] or "NaN", pt[s] or "NaN"]
        lines.append(f'"{family}/{case} ({peer})" ' + " ".join(str(v) for v in vals))
    (outdir / "peers.dat").write_text("\n".join(lines) + "\n")
    panels = []
    for i, s in enumerate(SIZES):
        panels.append(f"""
set title "Time per frame at {s}, one thread: ours against the FFmpeg peer (log scale)"
plot "peers.dat" using {2 + 2 * i}:xtic(1) title "Dravik" lc rgb "#2060c0", \\
     "" using {3 + 2 * i} title "FFmpeg peer" lc rgb "#d06020"
""")
    script = f"""
set terminal pngcairo size 1500,2100 font "sans,9"
set output "peers.png"
set multiplot layout 3,1
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
set logscale y
set ylabel "ms per frame"
set grid ytics
set xtics rotate by -35 scale 0
set key top left
set bmargin 12
set rmargin 30
set tmargin 3
{''.join(panels)}
unset multiplot
"""
    ok = gnuplot(script, outdir)
    (outdir / "peers.dat").unlink(missing_ok=True)
    return ok


def scaling_chart(groups, outdir):
    if not groups:
        return False
    counts = sorted({n for g in groups.values() for n in g})
    names = sorted(groups)
    rows = []
    for n in counts:
        vals = []
        for case in names:
            one = groups[case].get(1)
            v = groups[case].get(n)
            vals.append(f"{v / one:.4f}" if one and v else "NaN")
        rows.append(f"{n} " + " ".join(vals))
    (outdir / "scaling.dat").write_text("\n".join(rows) + "\n")
    plots = ", ".join(f'"scaling.dat" using 1:{i + 2} with linespoints lw 2 title "{c}"'
                      for i, c in enumerate(names))
    script = f"""
set terminal pngcairo size 900,600 font "sans,10"
set output "scaling.png"
set title "Throughput over threads at {MAIN_SIZE}, relative to one thread"
set xlabel "threads, each with its own frames"
set ylabel "frames per second / one thread's"
set key top left
set grid
plot x title "N (ideal)" dt 2 lc rgb "#808080", 0.8*x title "0.8 N (target)" dt 3 lc rgb "#808080", {plots}
"""
    ok = gnuplot(script, outdir)
    (outdir / "scaling.dat").unlink(missing_ok=True)
    return ok


def physical_cores():
    cores = set()
    for topo in Path("/sys/devices/system/cpu").glob("cpu[0-9]*/topology"):
        try:
            cores.add(((topo / "physical_package_id").read_text().strip(),
                       (topo / "core_id").read_text().strip()))
        except OSError:
            pass
    return len(cores) or None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--json", required=True)
    ap.add_argument("--catalogue", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--notes")
    ap.add_argument("--elapsed", type=float)
    ap.add_argument("--revision", help="the source tree measured (git describe)")
    args = ap.parse_args()

    context, runs = load_runs(args.json)
    catalogue = load_catalogue(args.catalogue)
    table = Table(runs, catalogue)
    outdir = Path(args.out)
    outdir.mkdir(parents=True, exist_ok=True)
    cores = context.get("num_cpus", "?")

    out = ["# Benchmark results", ""]
    out.append(f"Run of {context.get('date', '?')}"
               + (f", tree `{args.revision}`" if args.revision else "")
               + (" (with uncommitted changes in the working tree)"
                  if args.revision and args.revision.endswith("-dirty") else "")
               + f" on {context.get('host_name', '?')}: "
               f"{cores} CPUs at {context.get('mhz_per_cpu', '?')} MHz, load average "
               f"{', '.join(f'{v:.2f}' for v in context.get('load_avg', []))} at the start"
               + f" and {', '.join(f'{v:.2f}' for v in os.getloadavg())} at the end"
               + (f"; the whole run (build, suite, report) took {args.elapsed / 60:.1f} minutes."
                  if args.elapsed else ".")
               + " Other work on the machine during the run moves the numbers; a load average "
                 "near or above 1 means some cases shared their core.")
    out.append("")
    out.append("Written by `scripts/bench`; times are the median of the repetitions, wall clock, "
               "one frame per iteration. Every transition is timed at progress 0.3; frames are "
               "packed BGR (ours) and planar gbrp (FFmpeg) with the same picture. "
               "memcpy ratio = our time / the in-run memcpy of the same traffic "
               "(`Memcpy/<inputs>in`, lower is better); peer time / ours = how many times faster "
               "we are than the FFmpeg peer (higher is better); ns/pixel spread = how far the "
               "time per pixel moves over the three sizes (0% is exactly linear).")
    out.append("")
    summary_at = len(out)
    out.append("## Video, one thread")
    out.append("")
    rows, missing = frame_rows(table, out)
    out[summary_at:summary_at] = summary(rows)[:-1] + (noise(runs) or [""])
    out.append("")
    out.append("## Through the effect object, one thread")
    out.append("")
    out.append("The effect created through its creation function and driven as the host drives it: "
               "host frame objects for A, B and the output plus one frame's audio (3200 samples), "
               "one `ProcessFrame` per iteration, its output checked once against the plain "
               "formula. The ratio to the kernel case is what the interface queries, the calls "
               "and the audio add.")
    out.append("")
    object_rows(table, out)
    out.append("")
    out.append("## Audio, one thread")
    out.append("")
    out.append("One block is one second of 48 kHz stereo (96000 samples).")
    out.append("")
    missing += audio_rows(table, catalogue, out)
    out.append("")
    out.append(f"## Throughput over threads at {MAIN_SIZE}")
    out.append("")
    out.append("Every thread runs its own kernel instance on its own frames (a stream of its own). "
               f"Target: at least {SCALING_TARGET} x N times one thread's throughput up to the "
               f"number of physical cores ({physical_cores() or '?'} here, {cores} logical CPUs), "
               "or as far as memory "
               "bandwidth allows. One thread's "
               f"frames ({MAIN_SIZE}, 18.7 MB for a two-input case) fit in the last-level cache, two "
               "or more threads' frames do not, so beyond one thread every memory-bound case is fed "
               "from main memory.")
    out.append("")
    groups = scaling_rows(runs, out, cores)
    out.append("")
    if missing:
        out.append("## Missing")
        out.append("")
        out.append("Not in this run (kernel not landed or not built): " + ", ".join(missing) + ".")
        out.append("")
    errors = [f"`{n}`: {r['error']}" for n, r in runs.items() if isinstance(r, dict) and "error" in r]
    if errors:
        out.append("## Failed cases")
        out.append("")
        out += [f"- {e}" for e in errors]
        out.append("")
    out.append("## Charts")
    out.append("")
    if peer_chart(rows, outdir):
        out.append("![time per frame against the peer](peers.png)")
    if scaling_chart(groups, outdir):
        out.append("")
        out.append("![throughput over threads](scaling.png)")
    out.append("")
    if args.notes and Path(args.notes).exists():
        out.append(Path(args.notes).read_text().rstrip())
        out.append("")
    (outdir / "latest.md").write_text("\n".join(out))
    print(outdir / "latest.md")


if __name__ == "__main__":
    main()
