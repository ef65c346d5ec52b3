"""The report's sections on the module's pool and the adapter routes, each
with its summary lines (report.py writes them into the summary)."""
import json
import statistics
from pathlib import Path

POOL_SIZE = "3840x2160"
PEER_SIZES = ["1920x1080", "3840x2160"]
# Targets, reported, never asserted.
POOL_CEILING = 1.3
POOL_PEER_ALL = {"1920x1080": 3.0, "3840x2160": 2.0}
MLT_WATERMARK = 1.3
MLT_WIPE = 1.1
FREI0R = 2.5
MOVERS = ["plain", "widest vector", "non-temporal"]


def mover_name(code):
    return MOVERS[int(code)] if code is not None and 0 <= int(code) < len(MOVERS) else "?"


def line(text, results):
    ok = sum(1 for _, v in results if v)
    short = [label for label, v in results if not v]
    return (f"- {text}" + (f" (short: {', '.join(short)})" if short else "")
            + f": {ok} of {len(results)} cases")


def fx(v):
    if v is None:
        return "–"
    return f"{v:.2f}" if v < 10 else f"{v:.1f}"


def ms(v):
    if v is None:
        return "–"
    return f"{v:.3f}" if v < 1 else f"{v:.2f}"


def pool_section(table, expected, out):
    """The pool against the ceiling of each case's traffic at 4K, frames
    from memory. Returns the summary results."""
    out.append(f"## The pool at {POOL_SIZE} against the multi-core memory ceiling")
    out.append("")
    out.append("Each case's frame steps on the module's pool at its default thread count (the "
               "machine's CPUs up to 8), cycling through four sets of A, B and the output "
               "(300 MB, the caches hold 32 MB), in alternation with the ceiling of its least "
               "traffic: the same thread count on the same pool streaming one input and the "
               "output (both inputs for the two-input blends) over the same frames, moved the "
               "fastest of the plain, widest-vector and non-temporal ways in this run. Target: "
               f"within {POOL_CEILING}x of the ceiling.")
    out.append("")
    head = "| Case | threads | ms: ours / ceiling | ours / ceiling (p10–p90) | ceiling moved | GB/s of the ceiling | target |"
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    results = []
    for family, case in expected:
        name = f"Pool/Ceiling/{family}/{case}/{POOL_SIZE}"
        st = table.pairs.get(name)
        err = table.error(name)
        if err:
            out.append(f"| {family}/{case} | failed: {err} | | | | | |")
            continue
        if st is None:
            continue
        threads = table.counter(name, "threads")
        traffic = table.counter(name, "floor_traffic_frames") or 0
        w, h = map(int, POOL_SIZE.split("x"))
        gbs = traffic * w * h * 3 / (st["other_ms"] / 1e3) / 1e9 if st["other_ms"] else None
        ok = st["over"] <= POOL_CEILING
        results.append((f"{family}/{case} {fx(st['over'])}x", ok))
        out.append(f"| {family}/{case} | {int(threads) if threads else '?'} | {ms(st['ours_ms'])} / "
                   f"{ms(st['other_ms'])} | {fx(st['over'])} ({fx(st['over_p10'])}–{fx(st['over_p90'])}) "
                   f"| {mover_name(table.counter(name, 'floor_mover'))} | {fx(gbs)} "
                   f"| ≤{POOL_CEILING}: {'yes' if ok else '**no**'} |")
    out.append("")
    return results


def pool_peer_section(table, expected, out):
    """The pool against FFmpeg on one thread and on its default threads."""
    out.append("## The pool against FFmpeg, paired")
    out.append("")
    out.append("As the one-thread pairs, with our frame in bands on the module's pool at its "
               "default thread count; the peer on one thread and on its default thread count. "
               "Frames warm on both sides. Targets: faster than the peer on its default threads "
               f"by {POOL_PEER_ALL['1920x1080']:.0f}x at 1920x1080 and {POOL_PEER_ALL['3840x2160']:.0f}x "
               "at 3840x2160.")
    out.append("")
    head = ("| Case | peer @ format | threads | ms 1080: ours / peer 1 thr / peer all thr "
            "| peer / ours, peer 1 thr: 1080 / 2160 | peer / ours, peer all thr: 1080 / 2160 | target |")
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    results = []
    for family, case in expected:
        info = table.catalogue.get((family, case))
        if not info or not info["peer"]:
            continue
        formats = ["gbrp", "yuv420p"] if info["peer"].startswith("fade.") else ["gbrp"]
        for fmt in formats:
            base = f"PoolPair/{family}/{case}/{info['peer']}@{fmt}"
            one = {s: table.pairs.get(f"{base}/t1/{s}") for s in PEER_SIZES}
            many = {s: table.pairs.get(f"{base}/tall/{s}") for s in PEER_SIZES}
            if all(v is None for v in list(one.values()) + list(many.values())):
                continue
            threads = table.counter(f"{base}/tall/{PEER_SIZES[0]}", "threads")
            oks = {s: many[s] is not None and many[s]["speed"] >= POOL_PEER_ALL[s] for s in PEER_SIZES}
            for s in PEER_SIZES:
                results.append((f"{family}/{case} vs {info['peer']}@{fmt} @{s.split('x')[1]} "
                                f"{fx(many[s]['speed']) if many[s] else '–'}x", oks[s]))
            m1, mn = one[PEER_SIZES[0]], many[PEER_SIZES[0]]
            ours = (mn or m1 or {}).get("ours_ms")
            out.append(
                f"| {family}/{case} | `{info['peer']}` @{fmt} | {int(threads) if threads else '?'} "
                f"| {ms(ours)} / {ms(m1['other_ms'] if m1 else None)} / {ms(mn['other_ms'] if mn else None)} "
                f"| {' / '.join(fx(one[s]['speed'] if one[s] else None) for s in PEER_SIZES)} "
                f"| {' / '.join(fx(many[s]['speed'] if many[s] else None) for s in PEER_SIZES)} "
                f"| {' / '.join(('≥' + str(POOL_PEER_ALL[s]) + ' @' + s.split('x')[1] + ': ' + ('yes' if oks[s] else '**no**')) for s in PEER_SIZES)} |")
    out.append("")
    return results


def load_adapter_runs(path):
    if not path or not Path(path).exists():
        return {}
    data = json.loads(Path(path).read_text())
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        runs.setdefault(name, []).append(b["real_time"] * scale)
    return {k: statistics.median(v) for k, v in runs.items()}


def routes_section(path, out):
    """The MLT and frei0r routes against the kernel alone."""
    runs = load_adapter_runs(path)
    if not runs:
        return [], [], []
    out.append("## The editor routes against their kernels, one thread")
    out.append("")
    out.append("`bench/adapters_bench.cpp` (`dravik_adapters_bench`, pinned like the one-thread part, "
               "the frames in bands on one thread): each effect's frame step on the module's own "
               "frames (bottom row first, BGR), then the same effect through the MLT route (rgb24, "
               "top row first, as MLT hands it over) and, for the four frei0r plug-ins, through the "
               "frei0r route (RGBA in and out). Median of the repetitions. Targets: the MLT "
               f"watermark within {MLT_WATERMARK}x of its kernel, the MLT wipes within {MLT_WIPE}x, "
               f"the frei0r routes within {FREI0R}x.")
    out.append("")
    head = "| Case (1920x1080) | kernel ms | MLT ms | MLT / kernel | frei0r ms | frei0r / kernel | target |"
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    wm, wipe, frei0r = [], [], []
    names = sorted({n.split("/", 1)[1] for n in runs if n.startswith("Kernel/")},
                   key=lambda n: [k for k in runs].index("Kernel/" + n))
    for n in names:
        k, m, f = runs.get("Kernel/" + n), runs.get("Mlt/" + n), runs.get("Frei0r/" + n)
        case = n.rsplit("/", 1)[0]
        targets = []
        if m is not None and case.startswith("Watermark/"):
            ok = m / k <= MLT_WATERMARK
            wm.append((f"{case} {fx(m / k)}x", ok))
            targets.append(f"MLT ≤{MLT_WATERMARK}: {'yes' if ok else '**no**'}")
        if m is not None and case.startswith("Wipe/"):
            ok = m / k <= MLT_WIPE
            wipe.append((f"{case} {fx(m / k)}x", ok))
            targets.append(f"MLT ≤{MLT_WIPE}: {'yes' if ok else '**no**'}")
        if f is not None:
            ok = f / k <= FREI0R
            frei0r.append((f"{case} {fx(f / k)}x", ok))
            targets.append(f"frei0r ≤{FREI0R}: {'yes' if ok else '**no**'}")
        out.append(f"| {case} | {ms(k)} | {ms(m)} | {fx(m / k) if m else '–'} | {ms(f)} "
                   f"| {fx(f / k) if f else '–'} | {' / '.join(targets) or '–'} |")
    out.append("")
    return wm, wipe, frei0r


def summary_lines(pool, peers, wm, wipe, frei0r):
    lines = []
    if pool:
        lines.append(line(f"The pool at {POOL_SIZE}: every case within {POOL_CEILING}x of the "
                          "multi-core memory ceiling for its bytes (frames from memory)", pool))
    if peers:
        lines.append(line("The pool: every compared case at least 3x faster than its FFmpeg peer on "
                          "FFmpeg's default thread count at 1920x1080 and 2x at 3840x2160", peers))
    if wm:
        lines.append(line(f"MLT watermark route within {MLT_WATERMARK}x of its kernel at 1920x1080", wm))
    if wipe:
        lines.append(line(f"MLT wipe routes within {MLT_WIPE}x of their kernels at 1920x1080", wipe))
    if frei0r:
        lines.append(line(f"frei0r routes within {FREI0R}x of their kernels at 1920x1080", frei0r))
    return lines


def extra_sections(folder, out):
    """Sections other scripts wrote (bench/report/sections/*.sh), each a
    markdown file, in the order of their names."""
    if not folder or not Path(folder).is_dir():
        return
    for md in sorted(Path(folder).glob("*.md")):
        text = md.read_text().rstrip()
        if text:
            out.append(text)
            out.append("")


# A case counts as slower than the previous run when its one-thread time is
# above it by more than this: the runs are apart in time and load, and a
# case's pairs spread by about this much between its 10th and 90th
# percentile at the median case.
PREVIOUS_NOISE = 0.15


def previous_section(table, previous_runs, expected, sizes, out):
    """Each case's one-thread time against the run whose results were in
    bench/results/latest.json before this one."""
    if not previous_runs:
        return []
    out.append("## One thread against the previous run")
    out.append("")
    out.append("Each case's median frame on one thread here and in the run this one replaces "
               "(the results that stood in `bench/results/latest.json`), at each size. The runs "
               "lie apart in time and load, so only a case slower by more than "
               f"{PREVIOUS_NOISE * 100:.0f}% counts as slower.")
    out.append("")
    head = "| Case | " + " | ".join(f"ms {s}: now / before" for s in sizes) + " |"
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    # Pair cases carry their run's suffix in the JSON.
    previous_runs = {k.split("/iterations:")[0]: v for k, v in previous_runs.items()}
    results = []
    for family, case in expected:
        cells = []
        for s in sizes:
            name = f"{family}/{case}/{s}"
            now = table.time(name)
            before_entry = previous_runs.get(name)
            before = None
            if before_entry and "error" not in before_entry:
                unit = before_entry.get("time_unit", "ns")
                before = before_entry["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
            if now is not None and before:
                ok = now / before <= 1 + PREVIOUS_NOISE
                results.append((f"{family}/{case} @{s.split('x')[1]} {fx(now / before)}x", ok))
                cells.append(f"{ms(now)} / {ms(before)} ({fx(now / before)}x{'' if ok else ', **slower**'})")
            else:
                cells.append("–")
        out.append(f"| {family}/{case} | " + " | ".join(cells) + " |")
    out.append("")
    return results


def previous_line(results):
    if not results:
        return []
    return [line(f"No case slower on one thread than in the previous run by more than "
                 f"{PREVIOUS_NOISE * 100:.0f}%", results)]


def bands_section(table, out):
    """Where bands pay: small frames on the whole pool against one thread."""
    names = sorted(n for n in table.pairs.pairs if n.startswith("Bands/"))
    if not names:
        return
    out.append("## Where the bands pay")
    out.append("")
    out.append("Each scaling case at small sizes, its frame in bands on the whole pool (the band "
               "threshold off) in alternation with one thread, both warm. Below 1 the bands are "
               "quicker. The module takes bands only where each writes at least 2 MB (a frame "
               "of 2 bands from 4 MB: 1280x720 is 2.8 MB, 1920x1080 6.2 MB).")
    out.append("")
    sizes = sorted({n.rsplit("/", 1)[1] for n in names}, key=lambda s: int(s.split("x")[0]))
    cases = sorted({n.rsplit("/", 1)[0][len("Bands/"):] for n in names})
    head = "| Case | " + " | ".join(f"pool / one thread {s}" for s in sizes) + " |"
    out.append(head)
    out.append("|" + "---|" * (head.count("|") - 1))
    for c in cases:
        cells = []
        for s in sizes:
            st = table.pairs.get(f"Bands/{c}/{s}")
            cells.append(fx(st["over"]) if st else "–")
        out.append(f"| {c} | " + " | ".join(cells) + " |")
    out.append("")
