#!/usr/bin/env python3
"""Writes the benchmark table and charts from one run of the suite.

    report.py --json RUN.json --catalogue CATALOGUE.txt --out DIR
              [--pairs PAIRS.json ...] [--build BUILD.json] [--load LOAD.txt]
              [--cpu N] [--e2e E2E.json] [--notes NOTES.md] [--elapsed SECONDS]
              [--revision REV]

RUN.json is Google Benchmark's JSON output (repetitions reported as
aggregates; the median is used), CATALOGUE.txt the suite's --catalogue
listing, PAIRS.json the suite's --pairs-out files (every pair of a case with
its floor or its peer), BUILD.json bench/report/build_flags.py's output,
LOAD.txt the load averages scripts/bench saw, E2E.json
bench/report/end_to_end.sh's output. Writes DIR/latest.md, DIR/peers.png,
DIR/floors.png and DIR/scaling.png (gnuplot). Only the standard library is
used.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
from pathlib import Path

import pool_routes

SIZES = ["1280x720", "1920x1080", "3840x2160"]
MAIN_SIZE = "1920x1080"
TARGET_SIZES = ["1920x1080", "3840x2160"]
CACHED_SIZES = ["1280x720", "1920x1080"]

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

# Targets, reported, never asserted: the most our time may be over the
# floor, by size.
FADE_FLOOR = 1.15
WIPE_FLOOR = 1.10
WATERMARK_SMALL = {"1920x1080": 1.6, "3840x2160": 1.6}
WATERMARK_LARGE = {"1920x1080": 2.0, "3840x2160": 2.0}
WATERMARK_SMALL_CASES = ("WatermarkLogo", "SpinIn", "GrowFromCenter")
WATERMARK_LARGE_CASES = ("ShrinkToCenter", "SpinOut")
PEER_ONE_THREAD = 8.0
PEER_ALL_THREADS = 1.0
LINEAR_TARGET = 0.10
SCALING_TARGET = 0.8
# A threaded case that moves this share of the most traffic any case moved
# counts as limited by memory bandwidth.
BANDWIDTH_BOUND = 0.75


def floor_target(family, case):
    """Size -> the most our time may be over the floor, or {} for none."""
    if family in ("CrossFade", "FadeIn", "FadeOut"):
        return {s: FADE_FLOOR for s in TARGET_SIZES}
    if family == "Wipe":
        return {s: WIPE_FLOOR for s in TARGET_SIZES}
    if family == "Watermark" and case in WATERMARK_SMALL_CASES:
        return dict(WATERMARK_SMALL)
    if family == "Watermark" and case in WATERMARK_LARGE_CASES:
        return dict(WATERMARK_LARGE)
    return {}


def quantile(values, q):
    v = sorted(values)
    if not v:
        return None
    at = q * (len(v) - 1)
    lo = int(at)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (at - lo)


class Pairs:
    """Every pair of a case with its floor or peer: (ours, other) seconds."""

    def __init__(self, paths):
        self.pairs = {}
        for p in paths or []:
            if Path(p).exists():
                for name, values in json.loads(Path(p).read_text()).items():
                    self.pairs.setdefault(name, []).extend(values)

    def get(self, name):
        v = self.pairs.get(name)
        if not v:
            return None
        ours = [o for o, _ in v]
        other = [t for _, t in v]
        over = [o / t for o, t in v]
        return {"n": len(v), "ours_ms": statistics.median(ours) * 1e3,
                "other_ms": statistics.median(other) * 1e3,
                "over": statistics.median(over), "over_p10": quantile(over, 0.1),
                "over_p90": quantile(over, 0.9),
                # The peer's time over ours: how many times faster we are.
                "speed": statistics.median([1 / r for r in over]),
                "speed_p10": quantile([1 / r for r in over], 0.1),
                "speed_p90": quantile([1 / r for r in over], 0.9)}


def load_catalogue(path):
    cases, cpu = {}, "?"
    for line in Path(path).read_text().splitlines():
        if line.startswith("# cpu "):
            cpu = line[len("# cpu "):]
            continue
        family, case, inputs, peer, floor, level = line.split()
        cases[(family, case)] = {"inputs": int(inputs), "peer": None if peer == "-" else peer,
                                 "floor": floor, "level": level}
    return cases, cpu


def fmt_range(lo, hi):
    return f"{fmt_x(lo)}–{fmt_x(hi)}" if lo is not None and hi is not None else "–"


class Table:
    def __init__(self, runs, catalogue, pairs):
        self.runs = runs
        self.catalogue = catalogue
        self.pairs = pairs

    def time(self, name):
        p = self.pairs.get(name)
        if p is not None:
            return p["ours_ms"]
        r = self.runs.get(name)
        return None if r is None or "error" in r else to_ms(r)

    def error(self, name):
        r = self.runs.get(name)
        return r["error"] if r is not None and "error" in r else None

    def memcpy(self, inputs, size):
        return self.time(f"Memcpy/{inputs}in/{size}")

    def counter(self, name, key):
        # Paired cases report under their run's full name.
        r = self.runs.get(name) or self.runs.get(f"{name}/iterations:1/manual_time")
        return None if r is None or "error" in r else r.get(key)


def per_pixel_spread(times, sizes):
    per_px = []
    for s in sizes:
        t = times.get(s)
        if t is None:
            return None
        w, h = map(int, s.split("x"))
        per_px.append(t / (w * h))
    return max(per_px) / min(per_px) - 1


def size_spread(table, family, case):
    """How far the time per pixel at 1920x1080 is from that at 1280x720,
    from the pairs of the two sizes run in alternation: max(r, 1/r) - 1."""
    st = table.pairs.get(f"Sizes/{family}/{case}/1920x1080-1280x720")
    if st is None:
        return None
    r = st["over"] / (1920 * 1080 / (1280 * 720))
    return max(r, 1 / r) - 1


def floor_name(info, table, family, case):
    floor = info["floor"]
    traffic = table.counter(f"{family}/{case}/{MAIN_SIZE}", "floor_traffic_frames")
    if floor == "Memcpy/1in":
        return "one memcpy"
    if floor == "Floor/2in":
        return "read A, B, write (3 frames)"
    if floor.startswith("Floor/Lines/"):
        return f"lines touched ({traffic:.2f} frames @1080)" if traffic else "lines touched"
    return floor


def frame_rows(table, out):
    head = ("| Case | level | ms/frame 720 / 1080 / 2160 | floor | ours / floor 1080 (p10–p90) "
            "| ours / floor 2160 (p10–p90) | target | ours / memcpy 720 / 1080 / 2160 "
            "| time per pixel, 1080 vs 720 |")
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    rows, missing = [], []
    blank = " |" * (head.count("|") - 3)
    for family, case in EXPECTED:
        info = table.catalogue.get((family, case))
        names = {s: f"{family}/{case}/{s}" for s in SIZES}
        errors = {table.error(n) for n in names.values()} - {None}
        if info is not None and errors:
            out.append(f"| {family}/{case} | failed: {'; '.join(sorted(errors))} |" + blank)
            continue
        stats = {s: table.pairs.get(names[s]) for s in SIZES}
        if info is None or all(v is None for v in stats.values()):
            missing.append(f"{family}/{case}")
            out.append(f"| {family}/{case} | missing: kernel not in this build |" + blank)
            continue
        times = {s: (stats[s]["ours_ms"] if stats[s] else None) for s in SIZES}
        memcpy = {s: table.memcpy(info["inputs"], s) for s in SIZES}
        mratio = {s: (times[s] / memcpy[s] if times[s] and memcpy[s] else None) for s in SIZES}
        target = floor_target(family, case)
        meets = {s: (stats[s] is not None and stats[s]["over"] <= t) for s, t in target.items()}
        lin = size_spread(table, family, case)
        if lin is None:
            lin = per_pixel_spread(times, CACHED_SIZES)
        row = {"family": family, "case": case, "times": times, "stats": stats, "target": target,
               "meets": meets, "lin": lin, "info": info, "mratio": mratio}
        rows.append(row)

        def over(s):
            st = stats[s]
            return "–" if st is None else f"{fmt_x(st['over'])} ({fmt_range(st['over_p10'], st['over_p90'])})"
        tcell = " / ".join(f"≤{t} @{s.split('x')[1]}: {yes(meets[s])}" for s, t in target.items()) or "–"
        out.append(
            f"| {family}/{case} | {info['level']} | {' / '.join(fmt_ms(times[s]) for s in SIZES)} "
            f"| {floor_name(info, table, family, case)}; fastest @1080 / @2160: "
            f"{' / '.join(pool_routes.mover_name(table.counter(names[s], 'floor_mover')) for s in TARGET_SIZES)} "
            f"| {over('1920x1080')} | {over('3840x2160')} "
            f"| {tcell} | {' / '.join(fmt_x(mratio[s]) for s in SIZES)} "
            f"| {'–' if lin is None else f'{lin * 100:.0f}%'} |")
    out.append("| Overlay | – | no frame work: its frame step returns at once and touches no buffer |"
               + " |" * (head.count("|") - 4))
    return rows, missing


def peer_rows(table, rows, out):
    head = ("| Case | peer @ format | ms 1080: ours / peer 1 thr / peer all thr "
            "| peer / ours, 1 thr: 1080 / 2160 | (p10–p90 @1080) "
            "| peer / ours, peer on all threads: 1080 / 2160 "
            "| ≥8x, 1 thr @1080 & 2160 | faster than all thr @1080 & 2160 |")
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    pairs = []
    for r in rows:
        info = r["info"]
        if not info["peer"]:
            continue
        formats = ["gbrp", "yuv420p"] if info["peer"].startswith("fade.") else ["gbrp"]
        for fmt in formats:
            base = f"Pair/{r['family']}/{r['case']}/{info['peer']}@{fmt}"
            one = {s: table.pairs.get(f"{base}/t1/{s}") for s in TARGET_SIZES}
            many = {s: table.pairs.get(f"{base}/tall/{s}") for s in TARGET_SIZES}
            errs = {table.error(f"{base}/{t}/{s}") for t in ("t1", "tall") for s in TARGET_SIZES} - {None}
            if errs:
                out.append(f"| {r['family']}/{r['case']} | `{info['peer']}` @{fmt} | failed: "
                           f"{'; '.join(sorted(errs))} | | | | | |")
                continue
            if all(v is None for v in one.values()) and all(v is None for v in many.values()):
                continue
            ok1 = {s: one[s] is not None and one[s]["speed"] >= PEER_ONE_THREAD for s in TARGET_SIZES}
            okn = {s: many[s] is not None and many[s]["speed"] > PEER_ALL_THREADS for s in TARGET_SIZES}
            pairs.append({"case": f"{r['family']}/{r['case']}", "peer": info["peer"], "format": fmt,
                          "one": one, "many": many, "ok1": ok1, "okn": okn})
            m1, mn = one[MAIN_SIZE], many[MAIN_SIZE]
            ours = m1["ours_ms"] if m1 else (mn["ours_ms"] if mn else None)
            out.append(
                f"| {r['family']}/{r['case']} | `{info['peer']}` @{fmt} "
                f"| {fmt_ms(ours)} / {fmt_ms(m1['other_ms'] if m1 else None)} / "
                f"{fmt_ms(mn['other_ms'] if mn else None)} "
                f"| {' / '.join(fmt_x(one[s]['speed'] if one[s] else None) for s in TARGET_SIZES)} "
                f"| {fmt_range(m1['speed_p10'], m1['speed_p90']) if m1 else '–'} "
                f"| {' / '.join(fmt_x(many[s]['speed'] if many[s] else None) for s in TARGET_SIZES)} "
                f"| {' / '.join(yes(ok1[s]) for s in TARGET_SIZES)} "
                f"| {' / '.join(yes(okn[s]) for s in TARGET_SIZES)} |")
    return pairs


def summary(rows, pairs):
    def line(text, results):
        """results: list of (label, ok)."""
        ok = sum(1 for _, v in results if v)
        short = [label for label, v in results if not v]
        return (f"- {text}" + (f" (short: {', '.join(short)})" if short else "")
                + f": {ok} of {len(results)} cases")

    def floor_results(pred):
        res = []
        for r in rows:
            if pred(r):
                for s in r["target"]:
                    res.append((f"{r['family']}/{r['case']} @{s.split('x')[1]} "
                                f"{fmt_x(r['stats'][s]['over']) if r['stats'][s] else '–'}x",
                                r["meets"][s]))
        return res

    fades = floor_results(lambda r: r["family"] in ("CrossFade", "FadeIn", "FadeOut"))
    wipes = floor_results(lambda r: r["family"] == "Wipe")
    wm_small = floor_results(lambda r: r["family"] == "Watermark" and r["case"] in WATERMARK_SMALL_CASES)
    wm_large = floor_results(lambda r: r["family"] == "Watermark" and r["case"] in WATERMARK_LARGE_CASES)
    peer1, peern = [], []
    for p in pairs:
        for s in TARGET_SIZES:
            label = f"{p['case']} vs {p['peer']}@{p['format']} @{s.split('x')[1]}"
            v1, vn = p["one"][s], p["many"][s]
            peer1.append((f"{label} {fmt_x(v1['speed']) if v1 else '–'}x", p["ok1"][s]))
            peern.append((f"{label} {fmt_x(vn['speed']) if vn else '–'}x", p["okn"][s]))
    lin = [(f"{r['family']}/{r['case']} {r['lin'] * 100:.0f}%" if r["lin"] is not None
            else f"{r['family']}/{r['case']}", r["lin"] is not None and r["lin"] <= LINEAR_TARGET)
           for r in rows]
    return ["## Summary", "",
            "One line per target (one thread unless said; each case counted once per frame size "
            "the target names). A ratio to the floor is the median over the pairs of the case "
            "and its floor; a ratio to a peer the median over the pairs of the case and the peer.",
            "",
            line(f"Every cross fade and fade within {FADE_FLOOR}x of its floor at 1920x1080 and "
                 "3840x2160", fades),
            line(f"Every wipe within {WIPE_FLOOR}x of its floor (the lines its geometry touches) at "
                 "1920x1080 and 3840x2160", wipes),
            line("Watermark Logo, Spin In and Grow from Center within 1.6x of the copy floor at "
                 "1920x1080 and 3840x2160", wm_small),
            line("Watermark Shrink to Center and Spin Out within 2.0x of the copy floor at 1920x1080 "
                 "and 3840x2160", wm_large),
            line(f"Every compared case at least {PEER_ONE_THREAD:.0f}x faster than its FFmpeg peer, "
                 "one thread each, at 1920x1080 and 3840x2160", peer1),
            line("Every compared case (ours on one thread) faster than its peer on FFmpeg's default "
                 "thread count, at 1920x1080 and 3840x2160", peern),
            line(f"Time per pixel within {LINEAR_TARGET * 100:.0f}% between 1280x720 and 1920x1080 "
                 "(both in cache; the two sizes paired)", lin),
            ""]


def noise(table):
    """One line on how far the pairs of a case spread."""
    spreads = {}
    for name, values in table.pairs.pairs.items():
        if name.startswith(("Pair/", "Sizes/")) or len(values) < 5:
            continue
        st = table.pairs.get(name)
        spreads[name] = (st["over_p90"] - st["over_p10"]) / st["over"]
    if not spreads:
        return []
    values = sorted(spreads.values())
    worst = max(spreads, key=spreads.get)
    return [f"- Spread: the p10–p90 range of a case's ratio to its floor is "
            f"{values[len(values) // 2] * 100:.0f}% of the ratio at the median case, "
            f"{worst} the widest at {spreads[worst] * 100:.0f}%.", ""]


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



def audio_rows(table, catalogue, out):
    out.append("| Case | µs per block | ours / memcpy |")
    out.append("|---|---|---|")
    missing = []
    for family in EXPECTED_AUDIO:
        name = next((n for n in table.runs if n.startswith(f"Audio/{family}/")), None)
        info = catalogue.get(("Audio", family))
        if name is not None and table.error(name):
            out.append(f"| {name} | failed: {table.error(name)} | |")
            continue
        if name is None or info is None or table.time(name) is None:
            missing.append(f"Audio/{family}")
            out.append(f"| Audio/{family} | missing: kernel not in this build | |")
            continue
        samples = name.rsplit("/", 1)[1]
        t = table.time(name)
        # The suite's audio baseline copies a "frame" of the block's bytes.
        base = table.time(f"Memcpy/{info['inputs']}in/{int(samples) * 2 // 3}x1")
        ratio = t / base if base else None
        out.append(f"| {name} | {t * 1000:.1f} | {fmt_x(ratio)} |")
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




def bar_chart(outdir, name, title, ylabel, labels, series, logscale, size="1500,1500", hlines=()):
    """series: list of (title, colour, {panel: [values]}); one panel per key."""
    panels = list(series[0][2].keys())
    lines = []
    for i, label in enumerate(labels):
        vals = []
        for panel in panels:
            for _, _, data in series:
                v = data[panel][i]
                vals.append("NaN" if v is None else f"{v:.6g}")
        lines.append(f'"{label}" ' + " ".join(vals))
    (outdir / f"{name}.dat").write_text("\n".join(lines) + "\n")
    k = len(series)
    plots = []
    for pi, panel in enumerate(panels):
        cols = ", ".join(
            (f'"{name}.dat" using {2 + pi * k + si}' + (":xtic(1)" if si == 0 else "")
             + f' title "{t}" lc rgb "{c}"') if si == 0 else
            f'"" using {2 + pi * k + si} title "{t}" lc rgb "{c}"'
            for si, (t, c, _) in enumerate(series))
        extra = "".join(f", {v} with lines dt 2 lc rgb \"#808080\" title \"{t}\"" for v, t in hlines)
        plots.append(f'set title "{title} at {panel}"\nplot {cols}{extra}\n')
    script = f"""
set terminal pngcairo size {size} font "sans,9"
set output "{name}.png"
set multiplot layout {len(panels)},1
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
{"set logscale y" if logscale else "set yrange [0:*]"}
set ylabel "{ylabel}"
set grid ytics
set xtics rotate by -35 scale 0
set key top left
set bmargin 12
set rmargin 30
set tmargin 3
{"".join(plots)}
unset multiplot
"""
    ok = gnuplot(script, outdir)
    (outdir / f"{name}.dat").unlink(missing_ok=True)
    return ok


def peer_chart(pairs, outdir):
    if not pairs:
        return False
    labels = [f"{p['case']} ({p['peer']}@{p['format']})" for p in pairs]

    def col(key, sub):
        return {s: [(p[key][s][sub] if p[key][s] else None) for p in pairs] for s in TARGET_SIZES}
    series = [("Dravik, 1 thread", "#2060c0", col("one", "ours_ms")),
              ("FFmpeg, 1 thread", "#d06020", col("one", "other_ms")),
              ("FFmpeg, all threads", "#e0a040", col("many", "other_ms"))]
    return bar_chart(outdir, "peers", "Time per frame, paired with the FFmpeg peer (log scale)",
                     "ms per frame", labels, series, True, size="1600,1500")


def floor_chart(rows, outdir):
    rows = [r for r in rows if any(r["stats"].values())]
    if not rows:
        return False
    labels = [f"{r['family']}/{r['case']}" for r in rows]
    series = [(f"ours / floor at {s}", c, {"1920x1080 and 3840x2160":
                                           [(r["stats"][s]["over"] if r["stats"][s] else None) for r in rows]})
              for s, c in (("1920x1080", "#2060c0"), ("3840x2160", "#60a0e0"))]
    # One panel holding both sizes: merge the series' panels.
    merged = [(t, c, d) for t, c, d in series]
    return bar_chart(outdir, "floors", "Time over the floor, paired", "ours / floor", labels, merged,
                     False, size="1500,800", hlines=((1.0, "floor"), (FADE_FLOOR, "1.15"), (WIPE_FLOOR, "1.1")))


def build_section(path, out):
    out.append("## The build measured")
    out.append("")
    if not path or not Path(path).exists():
        out.append("No build record in this run.")
        return
    b = json.loads(Path(path).read_text())
    out.append(f"Build type `{b['build_type']}` (what `scripts/build` and the demo build), "
               f"{b['compiler']}; `CMAKE_CXX_FLAGS_{b['build_type'].upper()}` = `{b['config_flags']}`, "
               "to which the project adds its own options. The kernels' sources as compiled "
               "(the last `-O` on a line is the one in force):")
    out.append("")
    groups = {}
    for src, v in sorted(b["sources"].items()):
        if "kernel" not in src and "/common/" not in src:
            continue
        groups.setdefault((v["opt"], v["flags"]), []).append(src)
    out.append("| sources | level in force | flags |")
    out.append("|---|---|---|")
    for (opt, flags), srcs in groups.items():
        out.append(f"| {', '.join(f'`{x}`' for x in srcs)} | `{opt}` | `{flags}` |")


def e2e_section(path, out):
    out.append("## End to end")
    out.append("")
    if not path or not Path(path).exists():
        out.append("Not run (`DRAVIK_BENCH_E2E_RUNS=0`).")
        return
    e = json.loads(Path(path).read_text())
    if "markdown" in e:
        # end_to_end.sh writes its own table and targets (end_to_end.py).
        out += e["markdown"]
        return
    ours, theirs = statistics.median(e["ours_s"]), statistics.median(e["ffmpeg_s"])
    out.append(f"The wipe (`VideoWipe`, its default pattern, {e['span_frames']} frames of "
               f"transition) over {e['clips']} clips, the whole command timed, median of "
               f"{len(e['ours_s'])} runs in alternation; both encode with {e['encoder']}.")
    out.append("")
    out.append("| Command | frames out | seconds (runs) | FFmpeg CLI / ours |")
    out.append("|---|---|---|---|")
    out.append(f"| `dravik-render render VideoWipe a.mp4 b.mp4 -o out.mp4` | {e['frames']['ours']} "
               f"| {ours:.2f} ({', '.join(f'{v:.2f}' for v in e['ours_s'])}) | {theirs / ours:.2f} |")
    out.append(f"| `{e['ffmpeg_command']}` | {e['frames']['ffmpeg']} "
               f"| {theirs:.2f} ({', '.join(f'{v:.2f}' for v in e['ffmpeg_s'])}) | 1 |")
    out.append("")
    out.append("dravik-render's own account of its last run:")
    out.append("")
    out.append("```")
    out += e["ours_stats"]
    out.append("```")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--json", required=True)
    ap.add_argument("--catalogue", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--pairs", nargs="*")
    ap.add_argument("--build")
    ap.add_argument("--load")
    ap.add_argument("--cpu")
    ap.add_argument("--cpu-idle", help="percent of the second before the run the CPU was idle")
    ap.add_argument("--e2e")
    ap.add_argument("--notes")
    ap.add_argument("--elapsed", type=float)
    ap.add_argument("--revision", help="the source tree measured (git describe)")
    ap.add_argument("--adapters", help="dravik_adapters_bench's JSON output")
    ap.add_argument("--sections", help="a folder of further sections (*.md) to append")
    ap.add_argument("--previous", help="the run this one replaces (its Google Benchmark JSON)")
    args = ap.parse_args()

    context, runs = load_runs(args.json)
    catalogue, cpu_features = load_catalogue(args.catalogue)
    table = Table(runs, catalogue, Pairs(args.pairs))
    outdir = Path(args.out)
    outdir.mkdir(parents=True, exist_ok=True)
    cores = context.get("num_cpus", "?")
    loads = Path(args.load).read_text().strip().splitlines() if args.load and Path(args.load).exists() else []

    out = ["# Benchmark results", ""]
    out.append(f"Run of {context.get('date', '?')}"
               + (f", tree `{args.revision}`" if args.revision else "")
               + (" (with uncommitted changes in the working tree)"
                  if args.revision and args.revision.endswith("-dirty") else "")
               + f" on {context.get('host_name', '?')}: "
               f"{cores} CPUs at {context.get('mhz_per_cpu', '?')} MHz (the kernels' widest vector "
               f"level here: {cpu_features})"
               + (f"; the whole run (build, suite, end to end, report) took {args.elapsed / 60:.1f} minutes."
                  if args.elapsed else "."))
    out.append("")
    out.append("How quiet the machine was (1, 5 and 15 minute load averages; the machine is shared "
               "and other builds ran during the run): "
               + "; ".join(l.replace("load ", "", 1) for l in loads)
               + (f". The one-thread part ran pinned to CPU {args.cpu}"
                  + (f", the idlest over the second before it started ({args.cpu_idle}% idle)"
                     if args.cpu_idle else "")
                  + "; the threads part unpinned, so its FFmpeg threads and ours shared the "
                    "machine with whatever else ran." if args.cpu else "."))
    out.append("")
    out.append("Written by `scripts/bench`. Every transition is timed at progress 0.3; frames are "
               "packed BGR (ours) and planar gbrp or yuv420p (FFmpeg) with the same picture. Each "
               "case runs in alternation with its floor on the same frames, frame by frame "
               "(`ours / floor` is the median of the per-pair ratios, with the 10th and 90th "
               "percentiles), and in alternation with its FFmpeg peer (`peer / ours`: how many "
               "times faster we are). The floor is the least traffic the case must move, "
               "streamed the fastest of three ways measured in the run at that size (16-byte moves "
               "and the C library's memcpy; the widest vector moves; non-temporal stores), the row "
               "naming the one that won: a copy for one input; reading A and B and writing the output for the "
               "two-input blends; for the wipes, only the cache lines of A and B their geometry "
               "takes pixels from (a run of pixels shorter than a line costs the whole line). The "
               "memcpy columns are the older baseline, `Memcpy/<inputs>in`, timed on its own. "
               "`level` is the vector instruction set the case's kernels ran at.")
    out.append("")
    summary_at = len(out)
    out.append("## Video, one thread, against the floor")
    out.append("")
    rows, missing = frame_rows(table, out)
    out.append("")
    out.append("## Against FFmpeg, paired")
    out.append("")
    out.append("Each pair is one frame of ours (one thread) and one of the peer's, in alternating "
               "order; FFmpeg on one thread (`graph->nb_threads = 1`) and on its default thread "
               "count (one per CPU, slice threads) side by side. xfade's first frame, which it "
               "renders twice over, is pulled before timing. The fades are compared on gbrp (the "
               "same bytes as ours) and on yuv420p, where FFmpeg moves half the bytes.")
    out.append("")
    pairs = peer_rows(table, rows, out)
    out.append("")
    pool = pool_routes.pool_section(table, EXPECTED, out)
    pool_peers = pool_routes.pool_peer_section(table, EXPECTED, out)
    pool_routes.bands_section(table, out)
    wm, wipe, frei0r = pool_routes.routes_section(args.adapters, out)
    previous = (load_runs(args.previous)[1]
                if args.previous and Path(args.previous).exists() else {})
    before = pool_routes.previous_section(table, previous, EXPECTED, SIZES, out)
    lines = summary(rows, pairs)
    lines[-1:-1] = (pool_routes.summary_lines(pool, pool_peers, wm, wipe, frei0r)
                    + pool_routes.previous_line(before))
    out[summary_at:summary_at] = lines + noise(table)
    out.append("")
    e2e_section(args.e2e, out)
    out.append("")
    pool_routes.extra_sections(args.sections, out)
    out.append("")
    build_section(args.build, out)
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
               "or as far as memory bandwidth allows.")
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
    if floor_chart(rows, outdir):
        out.append("![time over the floor](floors.png)")
        out.append("")
    if peer_chart(pairs, outdir):
        out.append("![time per frame against the peer](peers.png)")
        out.append("")
    if scaling_chart(groups, outdir):
        out.append("![throughput over threads](scaling.png)")
    out.append("")
    if args.notes and Path(args.notes).exists():
        out.append(Path(args.notes).read_text().rstrip())
        out.append("")
    (outdir / "latest.md").write_text("\n".join(out))
    print(outdir / "latest.md")


if __name__ == "__main__":
    main()
