#!/usr/bin/env python3
"""dravik-render.exe against the Linux dravik-render: the same command lines
give the same standard output, standard error, exit status and files.

usage: compare_render.py settings|frames|info|help|outputs LINUX_HOST WINE WINDOWS_HOST WORK_DIR

The Linux host loads the module it was built with (an empty registry); the
Windows host runs under Wine in WORK_DIR, where the inputs are written.
"""
import os
import shutil
import struct
import subprocess
import sys

SETTINGS = [
    # (effect, --set values) for every setting name of each dialog, and the
    # values a dialog refuses or clamps.
    ("VideoCrossFade", ["duration=1.5"]),
    ("VideoCrossFade", ["color=#102030"]),
    ("VideoFadeOut", ["color=#FFEE01", "duration=0.25e1"]),
    ("VideoWipe", ["duration=3"]),
    ("VideoWipe", ["type=7"]),
    ("VideoWipe", ["type=right to left"]),
    ("VideoWatermark", ["preset=3"]),
    ("VideoWatermark", ["preset=Spin Out"]),
    ("VideoWatermark", ["customize=1"]),
    ("VideoWatermark", ["alpha1=0.25"]),
    ("VideoWatermark", ["alpha2=0.75"]),
    ("VideoWatermark", ["scale1=0.5"]),
    ("VideoWatermark", ["scale2=0.125"]),
    ("VideoWatermark", ["center1x=0.2"]),
    ("VideoWatermark", ["center1y=0.3"]),
    ("VideoWatermark", ["center2x=0.4"]),
    ("VideoWatermark", ["center2y=0.6"]),
    ("VideoWatermark", ["rotationx=90"]),
    ("VideoWatermark", ["rotationy=-45"]),
    ("VideoWatermark", ["fade-duration=1.5"]),
    ("VideoWatermark", ["total-duration=6"]),
    ("VideoWatermark", ["second-is-primary=1"]),
    ("VideoWatermark", ["customize=1", "preset=1", "alpha1=0.5", "second-is-primary=1"]),
    # Clamped with a message box, refused, unknown.
    ("VideoWatermark", ["alpha1=7"]),
    ("VideoCrossFade", ["duration=-1"]),
    ("VideoCrossFade", ["duration=0x10"]),
    ("VideoWipe", ["type=14"]),
    ("VideoWipe", ["speed=2"]),
    ("VideoOverlay", ["duration=1"]),
]

WIDTH, HEIGHT = 61, 37  # rows of 183 bytes: the BMP rows carry padding


def picture(seed, width, height, bits=24, top_down=False):
    """A BMP of deterministic noise with smooth parts, so that keys, blends
    and wipe edges all have work."""
    state = seed
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            noise = state >> 23
            pixel = [(x * 4 + noise) & 255, (y * 7 + seed) & 255, (noise * 3 + x * y) & 255]
            if seed == 2 and (x + y) % 5 == 0:
                pixel = [0, 255, 0]  # a key colour for the chroma key
            row += bytes(pixel) + (bytes([noise]) if bits == 32 else b"")
        row += bytes((-len(row)) % 4)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                         len(data), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54) + header + data


def wav(seed, samples):
    state = seed
    values = []
    for _ in range(samples):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        values.append((state >> 15) - 32768)
    data = struct.pack("<%dh" % samples, *values)
    fmt = struct.pack("<HHIIHH", 1, 2, 48000, 48000 * 4, 4, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", len(data)) + data)


def frames():
    """(name, arguments, output files) of one frame per effect, per wipe
    pattern and per watermark preset."""
    cases = [
        ("crossfade", ["VideoCrossFade", "--a", "a.bmp", "--b", "b.bmp", "--time", "0.7"]),
        ("crossfade-audio", ["VideoCrossFade", "--a", "a.bmp", "--b", "b.bmp", "--time", "1.1",
                             "--audio-a", "a.wav", "--audio-b", "b.wav", "--audio-out", "OUT.wav"]),
        ("fadein", ["VideoFadeIn", "--a", "a.bmp", "--time", "0.5", "--set", "color=#336699"]),
        ("fadeout", ["VideoFadeOut", "--a", "top-down.bmp", "--time", "1.2"]),
        ("chromakey", ["VideoChromaKey", "--a", "a.bmp", "--b", "b.bmp", "--time", "0.3", "--span", "2"]),
        ("overlay", ["VideoOverlay", "--a", "a.bmp", "--b", "b.bmp", "--time", "0.3", "--span", "2"]),
    ]
    for pattern in range(1, 14):
        cases.append(("wipe-%d" % pattern, ["VideoWipe", "--a", "a.bmp", "--b", "b.bmp", "--time", "0.8",
                                            "--set", "type=%d" % pattern]))
    for preset in range(5):
        cases.append(("watermark-%d" % preset, ["VideoWatermark", "--a", "a.bmp", "--b", "b.bmp",
                                                "--time", "1.3", "--set", "preset=%d" % preset]))
    return [(name, ["frame"] + args + ["-o", "OUT.bmp"]) for name, args in cases]


def stale_part(folder, side):
    """A leftover of a killed run beside OUT.bmp, named as each platform
    names its temporary files."""
    name = ".OUT.bmp.Ab12Cd.part" if side == "linux" else ".OUT.bmp.4242.0.part"
    with open(os.path.join(folder, name), "w") as f:
        f.write("left by a killed run")


def hard_link(folder, side):
    os.link(os.path.join(folder, "a.bmp"), os.path.join(folder, "a-hard.bmp"))


def older_output(folder, side):
    with open(os.path.join(folder, "old.bmp"), "w") as f:
        f.write("older output")


def output_checks():
    """(name, arguments, setup) of frame's checks of its outputs and inputs:
    refusals, the note on a time outside the span, -y, and a leftover
    removed."""
    two = ["frame", "VideoCrossFade", "--a", "a.bmp", "--b", "b.bmp", "--time", "0.7"]
    sound = ["--audio-a", "a.wav", "--audio-b", "b.wav"]
    fade = ["frame", "VideoFadeIn", "--a", "a.bmp", "--time", "1"]
    return [
        ("output is input", two + ["-o", "a.bmp"], None),
        ("output is a hard link of an input", two + ["-y", "-o", "a-hard.bmp"], hard_link),
        ("audio output is input", two + sound + ["--audio-out", "b.wav", "-o", "OUT.bmp"], None),
        ("output exists", two + ["-o", "top-down.bmp"], None),
        ("output replaced with -y", two + ["-o", "old.bmp", "-y"], older_output),
        ("output is a folder", two + ["-o", "."], None),
        ("two clips without --b", ["frame", "VideoWipe", "--a", "a.bmp", "--time", "0.7", "-o", "OUT.bmp"], None),
        ("sound without --audio-b", two + ["--audio-a", "a.wav", "--audio-out", "OUT.wav", "-o", "OUT.bmp"], None),
        ("audio output no WAV", fade + ["--audio-a", "a.wav", "--audio-out", "OUT.mp3", "-o", "OUT.bmp"], None),
        ("time outside the span", ["frame", "VideoFadeIn", "--a", "a.bmp", "--time", "2.5", "-o", "OUT.bmp"], None),
        ("leftover of a killed run", fade + ["-o", "OUT.bmp"], stale_part),
    ]


# What Wine's launcher prints when it could not start the program at all,
# seen now and then on a loaded machine: our program never ran, so the run
# is repeated rather than judged.
WINE_LAUNCH_FAILED = "Application could not be started"


def run(command, cwd, env=None):
    for attempt in range(3):
        r = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
        out = r.stdout.decode("utf-8", "replace")
        if WINE_LAUNCH_FAILED not in out:
            break
        print("  (Wine could not start %s; again)" % os.path.basename(command[1]))
    return r.returncode, out, r.stderr.decode("utf-8", "replace")


def main():
    mode, linux, wine, windows, work = sys.argv[1:6]
    linux, windows = os.path.abspath(linux), os.path.abspath(windows)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "linux"))
    os.makedirs(os.path.join(work, "windows"))
    env = dict(os.environ, DRAVIK_REGISTRY=os.path.join(work, "empty.reg"))
    env.pop("DRAVIK_MODULE", None)
    inputs = {"a.bmp": picture(1, WIDTH, HEIGHT), "b.bmp": picture(2, WIDTH, HEIGHT),
              "top-down.bmp": picture(3, WIDTH, HEIGHT, bits=32, top_down=True),
              "a.wav": wav(1, 1600), "b.wav": wav(2, 1200)}
    for side in ("linux", "windows"):
        for name, data in inputs.items():
            with open(os.path.join(work, side, name), "wb") as f:
                f.write(data)

    if mode == "settings":
        cases = [("%s %s" % (effect, " ".join(values)),
                  ["settings", effect] + [a for v in values for a in ("--set", v)]) for effect, values in SETTINGS]
        outputs = []
    elif mode == "help":
        # The commands both hosts have; render and demo differ by design.
        cases = [(command, [command, "--help"]) for command in
                 ("register", "unregister", "list", "info", "settings", "frame")]
        # A wrong command line: the same line, the same status 2, and the
        # name it likely misspells.
        cases += [(" ".join(args), args) for args in (
            ["settings", "Crosfade"], ["settings", "Wipe"], ["info", "VideoWipe", "--ovewrite"],
            ["info", "VideoWipe", "--icon", "icon.png"], ["list", "extra"],
            ["settings", "VideoCrossFade", "--set", "colour=#102030"],
            ["settings", "VideoWipe", "--set", "type=Circle From Centre"],
            ["settings", "VideoWipe", "--set", "type=Horizontal Venetian Blind"],
            ["frame", "VideoWipe", "--a", "a.bmp", "--b", "b.bmp", "--time", "soon", "-o", "OUT.bmp"],
            ["frame", "VideoWipe", "-oOUT.bmp"])]
        outputs = ["OUT.bmp"]
    elif mode == "frames":
        cases = frames()
        outputs = ["OUT.bmp", "OUT.wav"]
    elif mode == "outputs":
        cases = output_checks()
        outputs = ["OUT.bmp", "OUT.wav", "OUT.mp3", "old.bmp", "a-hard.bmp"]
    else:
        cases = [(effect, ["info", effect, "--icon", "OUT.bmp"]) for effect in
                 ("VideoCrossFade", "VideoFadeIn", "VideoFadeOut", "VideoChromaKey", "VideoOverlay",
                  "VideoWipe", "VideoWatermark")]
        outputs = ["OUT.bmp"]

    failures = 0
    for case in cases:
        name, args = case[0], case[1]
        setup = case[2] if len(case) > 2 else None
        results = {}
        for side, command in (("linux", [linux] + args), ("windows", [wine, windows] + args)):
            folder = os.path.join(work, side)
            for o in outputs:
                path = os.path.join(folder, o)
                if os.path.exists(path):
                    os.remove(path)
            if setup:
                setup(folder, side)
            status, out, err = run(command, folder, env if side == "linux" else None)
            files = {}
            for o in outputs:
                path = os.path.join(folder, o)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        files[o] = f.read()
            # Every input as it was, and no temporary file left.
            for i, data in inputs.items():
                with open(os.path.join(folder, i), "rb") as f:
                    if f.read() != data:
                        files[i] = "changed"
            files.update({p: "left" for p in os.listdir(folder) if p.endswith(".part")})
            results[side] = (status, out, err, files)
        lin, win = results["linux"], results["windows"]
        same = lin == win
        if mode == "frames" and same and "OUT.bmp" not in lin[3]:
            same = False  # a frame case that wrote nothing proves nothing
        if not same:
            failures += 1
            print("DIFFERENT: %s" % name)
            for label, i in (("status", 0), ("stdout", 1), ("stderr", 2)):
                if lin[i] != win[i]:
                    print("  %s: linux %r\n  %s: windows %r" % (label, lin[i], label, win[i]))
            for o in outputs:
                a, b = lin[3].get(o), win[3].get(o)
                if a != b:
                    print("  %s: linux %s bytes, windows %s bytes%s" % (
                        o, None if a is None else len(a), None if b is None else len(b),
                        "" if a is None or b is None else ", first difference at %d" %
                        next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))))
            for k in sorted((set(lin[3]) | set(win[3])) - set(outputs)):
                print("  %s: linux %s, windows %s" % (k, lin[3].get(k), win[3].get(k)))
        else:
            print("same: %s (status %d)" % (name, lin[0]))
    if mode == "help":
        failures += versions_agree(linux, wine, windows, work, env)
        cases.append("--version")
    print("%d of %d cases differ" % (failures, len(cases)))
    return 1 if failures else 0


def versions_agree(linux, wine, windows, work, env):
    """--version: the same host and module versions on both, and each its
    own media libraries (none on Windows). 1 when they disagree."""
    lin = run([linux, "--version"], os.path.join(work, "linux"), env)
    win = run([wine, windows, "--version"], os.path.join(work, "windows"))
    lines = [r[1].splitlines() for r in (lin, win)]
    same = (lin[0] == win[0] == 0 and all(len(l) >= 3 for l in lines) and lines[0][0] == lines[1][0] and
            lines[0][1].split(" (")[0] == lines[1][1].split(" (")[0] and
            lines[1][2].startswith("FFmpeg: none") and lines[0][2].startswith("FFmpeg "))
    print("%s: --version" % ("same" if same else "DIFFERENT"))
    if not same:
        print("  linux %r\n  windows %r" % (lin, win))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
