#!/usr/bin/env python3
"""The effects through other hosts, held against dravik-render.

  hosts_test.py mlt-query  RENDER MLT_DIR
  hosts_test.py mlt-render RENDER MLT_DIR
  hosts_test.py gst        RENDER FREI0R_DIR
  hosts_test.py ffmpeg     RENDER FREI0R_DIR

Every case renders generated clips in the host and compares the bytes with
`dravik-render frame` on the same inputs, settings and time. A host that is
not installed skips its test (exit 77) with a message.
"""
import atexit
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SKIP = 77
# A width that is no multiple of 4 pads the rows of dravik-render's BMPs,
# and a cell period of 40 fits more than twice, so every pattern shows its
# shape; small enough for a few seconds a test.
W, H = 90, 50
# frei0r frames are multiples of 8 in both directions, and FFmpeg's frei0r
# filter takes its rows to be contiguous, which they are only when a row is
# a multiple of 64 bytes.
FW, FH = 96, 48
FRAMES = 5  # positions 0, 2 and 4: the first, middle and last frame
FPS = 25

TRANSITIONS = ["dravik.crossfade", "dravik.wipe", "dravik.spin_in", "dravik.spin_out",
               "dravik.shrink_to_center", "dravik.grow_from_center"]
FILTERS = ["dravik.fade_in", "dravik.fade_out", "dravik.chroma_key", "dravik.watermark_logo"]
PATTERNS = ["Left To Right", "Right To Left", "Top To Bottom", "Bottom To Top",
            "Circle From Center", "Circle To Center", "Checkerboard",
            "Horizontal Ventian Blind", "Vertical Ventian Blind", "Horizontal Part",
            "Vertical Part", "Clockwise Dial", "Counter-CW Dial"]
PRESETS = {"dravik.spin_in": "Spin In", "dravik.spin_out": "Spin Out",
           "dravik.shrink_to_center": "Shrink to Center",
           "dravik.grow_from_center": "Grow from Center",
           "dravik.watermark_logo": "Watermark Logo"}
# The watermark's fields: one spelling in MLT and in dravik-render.
MARK_FIELDS = ["alpha1", "alpha2", "scale1", "scale2", "center1x", "center1y", "center2x",
               "center2y", "rotationx", "rotationy", "fade_duration", "second_is_primary"]


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, ok, message):
        if not ok:
            self.messages.append(message)
            print("FAIL: " + message)
        return ok

    def finish(self, what):
        if self.messages:
            print("%d failure(s) in %s" % (len(self.messages), what))
            return 1
        print("%s: all cases equal" % what)
        return 0


def need(tool):
    if shutil.which(tool) is None:
        print("SKIP: %s is not installed; the test needs it" % tool)
        sys.exit(SKIP)


def run(args, env=None, timeout=120):
    result = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (args[0], result.returncode,
                                                   result.stderr.decode(errors="replace")[-2000:]))
    return result.stdout.decode(errors="replace")


# ---- Pictures ---------------------------------------------------------------

def random_bytes(seed, count):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(count))


def write_ppm(path, rgb, width=W, height=H):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def read_bmp_rgb(path):
    """A 24-bit BMP as RGB bytes, top row first."""
    with open(path, "rb") as f:
        d = f.read()
    offset = struct.unpack_from("<I", d, 10)[0]
    width, height = struct.unpack_from("<ii", d, 18)
    assert struct.unpack_from("<H", d, 28)[0] == 24, path
    stride = (3 * width + 3) & ~3
    rows = []
    for r in range(abs(height)):
        row = d[offset + r * stride: offset + r * stride + 3 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
        rows.append(bytes(rgb))
    if height > 0:
        rows.reverse()
    return b"".join(rows)


def first_difference(got, want, width=W, channels=3):
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            pixel = i // channels
            return "first difference at x=%d y=%d channel %d: %d, expected %d" % (
                pixel % width, pixel // width, i % channels, g, w)
    return "sizes %d and %d" % (len(got), len(want))


class Reference:
    """dravik-render frame on still images."""

    def __init__(self, render, folder):
        self.render = render
        self.folder = folder
        self.count = 0

    def frame(self, effect, a, b, time, span, settings):
        self.count += 1
        out = os.path.join(self.folder, "reference%d.bmp" % self.count)
        args = [self.render, "frame", effect, "--a", a, "--time", repr(time), "--span", repr(span),
                "-o", out, "-y"]
        # Every effect but the fades runs over two clips and is given a B;
        # where a host runs one as a filter (the chroma key, which reads no
        # B), A stands in.
        if b or effect not in ("VideoFadeIn", "VideoFadeOut"):
            args += ["--b", b or a]
        for name, value in settings:
            args += ["--set", "%s=%s" % (name, value)]
        run(args)
        return read_bmp_rgb(out)


# ---- MLT --------------------------------------------------------------------

def host_env(**settings):
    """The environment of a host process. Under the sanitizer build the
    hosts load its runtimes first; their own leaks are not ours to judge."""
    env = dict(os.environ)
    preload = env.pop("DRAVIK_HOST_PRELOAD", "")
    if preload:
        env["LD_PRELOAD"] = preload
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    env.update(settings)
    return env


# The MLT modules the tests use. With the sanitizer runtimes preloaded,
# any library that binds its gettext domain as it starts (libgnutls under
# frei0r's plug-ins, gdk-pixbuf) waits forever on gettext's lock in
# Debian's melt 7.12, so under them melt is given a repository of these
# alone, and the renders, which need gdk's pixbuf producer, are skipped.
CHECKED_MLT_MODULES = ("libmltdravik.so", "libmltcore.so", "libmltavformat.so", "libmltxml.so")


def checked_repository(mlt_dir):
    """A folder beside nothing else holding mlt_dir's metadata and the
    modules the tests use; removed when the script ends."""
    folder = tempfile.mkdtemp(prefix="dravik-mlt-")
    atexit.register(shutil.rmtree, folder, True)
    for name in os.listdir(mlt_dir):
        if name.endswith(".yml") or name in CHECKED_MLT_MODULES:
            os.symlink(os.path.realpath(os.path.join(mlt_dir, name)), os.path.join(folder, name))
    return folder


def mlt_env(mlt_dir):
    env = host_env()
    if "LD_PRELOAD" in env:
        mlt_dir = checked_repository(mlt_dir)
    env["MLT_REPOSITORY"] = mlt_dir
    return env


def write_profile(folder):
    path = os.path.join(folder, "profile")
    with open(path, "w") as f:
        f.write("description=dravik test\nframe_rate_num=%d\nframe_rate_den=1\n"
                "width=%d\nheight=%d\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
                "display_aspect_num=%d\ndisplay_aspect_den=%d\ncolorspace=601\n"
                % (FPS, W, H, W, H))
    return path


def parse_query(text):
    """The top-level fields and the parameters of `melt -query` metadata."""
    fields, params = {}, []
    current, list_key = None, None
    for line in text.splitlines():
        if line.startswith("  - identifier: "):
            current = {"identifier": line.split(": ", 1)[1]}
            params.append(current)
            list_key = None
        elif current is not None and line.startswith("      - ") and list_key:
            current[list_key].append(line[8:])
        elif current is not None and line.startswith("    ") and ":" in line:
            key, _, value = line.strip().partition(":")
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] and value[0] in "'\"":
                value = value[1:-1]
            if value == "":
                current[key], list_key = [], key
            else:
                current[key], list_key = value, None
        elif not line.startswith(" ") and ":" in line:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
            if key != "parameters":
                current = None
    return fields, params


def service_properties(env, profile, a, b, service, kind):
    """The properties a new service holds, as melt's XML consumer writes them."""
    if kind == "transition":
        args = ["melt", "-profile", profile, "pixbuf:" + a, "out=1", "-track", "pixbuf:" + b,
                "out=1", "-transition", service, "-consumer", "xml"]
    else:
        args = ["melt", "-profile", profile, "pixbuf:" + a, "out=1", "-filter", service,
                "-consumer", "xml"]
    root = ET.fromstring(run(args, env))
    for element in root.iter(kind):
        props = {p.get("name"): (p.text or "") for p in element.findall("property")}
        if props.get("mlt_service") == service:
            return props
    return None


def same_value(kind, got, want):
    if kind in ("float", "integer", "boolean"):
        try:
            return float(got) == float(want)
        except ValueError:
            return False
    return got.lower() == want.lower()


def unquoted(value):
    if value and len(value) >= 2 and value[0] == value[-1] and value[0] in "'\"":
        return value[1:-1]
    return value


def described_services(render):
    """Every editor service as the effects' descriptions give it, by id
    (dravik-describe, built beside dravik-render)."""
    tool = os.path.join(os.path.dirname(render), "dravik-describe")
    described = json.loads(run([tool, "json"]))
    return {s["id"]: s for e in described["effects"] for s in e["services"]}


def mlt_query(render, mlt_dir):
    need("melt")
    env = mlt_env(mlt_dir)
    failures = Failures()
    described = described_services(render)
    failures.check(sorted(described) == sorted(TRANSITIONS + FILTERS),
                   "the descriptions give the services %s" % sorted(described))
    with tempfile.TemporaryDirectory() as folder:
        profile = write_profile(folder)
        a, b = os.path.join(folder, "a.ppm"), os.path.join(folder, "b.ppm")
        write_ppm(a, random_bytes(1, 3 * W * H))
        write_ppm(b, random_bytes(2, 3 * W * H))
        for kind, services in (("transition", TRANSITIONS), ("filter", FILTERS)):
            listed = run(["melt", "-query", kind + "s"], env)
            for service in services:
                if not failures.check("  - %s\n" % service in listed,
                                      "%s is not among melt's %ss" % (service, kind)):
                    continue
                fields, params = parse_query(run(["melt", "-query", "%s=%s" % (kind, service)], env))
                failures.check(fields.get("identifier") == service and fields.get("type") == kind,
                               "%s: metadata names %s %s" % (service, fields.get("type"),
                                                             fields.get("identifier")))
                # Every text melt reports is the description's whole text.
                want = described.get(service, {"parameters": []})
                for key, text in (("title", want.get("title")), ("description", want.get("text"))):
                    failures.check(unquoted(fields.get(key)) == text,
                                   "%s: melt reports %s %r, the description says %r" % (
                                       service, key, fields.get(key), text))
                reported = {p["identifier"]: p for p in params}
                for p in want["parameters"]:
                    got = reported.get(p["name"], {})
                    for key, text in (("title", p["title"]), ("description", p["text"])):
                        failures.check(got.get(key) == text,
                                       "%s: melt reports %s of %s as %r, the description says %r"
                                       % (service, key, p["name"], got.get(key), text))
                title = PRESETS.get(service)
                if title:
                    failures.check(fields.get("title") == title,
                                   "%s: title %r, expected %r" % (service, fields.get("title"), title))
                props = service_properties(env, profile, a, b, service, kind)
                if not failures.check(props is not None, "%s: melt made no such %s" % (service, kind)):
                    continue
                # Every documented default is what a new service holds.
                for p in params:
                    if "default" not in p or p["identifier"] == "resource":
                        continue
                    got = props.get(p["identifier"])
                    failures.check(got is not None and same_value(p.get("type"), got, p["default"]),
                                   "%s: %s is %r, its metadata says %r" % (
                                       service, p["identifier"], got, p["default"]))
                if service == "dravik.wipe":
                    pattern = next((p for p in params if p["identifier"] == "pattern"), {})
                    failures.check(pattern.get("values") == PATTERNS,
                                   "dravik.wipe: pattern values %r" % pattern.get("values"))
                if service in PRESETS:
                    names = {p["identifier"] for p in params}
                    failures.check(set(MARK_FIELDS) <= names,
                                   "%s: parameters lack %s" % (service, set(MARK_FIELDS) - names))
    return failures.finish("melt -query")


def melt_frames(args, env, out, attempts=3):
    """What melt wrote to `out`. Under load melt now and then ends before its
    first frame, or never ends, whatever the services; such a run is
    repeated. Any bytes it does write are judged as they are."""
    rendered = b""
    for attempt in range(attempts):
        try:
            run(args, env, timeout=60)
        except subprocess.TimeoutExpired:
            print("melt did not end; running it again")
            continue
        with open(out, "rb") as f:
            rendered = f.read()
        if rendered:
            break
        print("melt wrote no frame; running it again")
    return rendered


def mlt_cases():
    """(service, MLT properties, dravik-render effect, settings)."""
    cases = []
    for label, colour in (("none", None), ("black", "#000000"), ("white", "#ffffff"),
                          ("any", "#3366cc")):
        props = [("color", colour)] if colour else []
        cases.append(("dravik.crossfade", props, "VideoCrossFade", props))
    for name in PATTERNS:
        cases.append(("dravik.wipe", [("pattern", name)], "VideoWipe", [("pattern", name)]))
    # The pattern by its number in the list.
    cases.append(("dravik.wipe", [("pattern", "12")], "VideoWipe", [("pattern", "Clockwise Dial")]))
    for service, preset in PRESETS.items():
        props = [("resource", "pixbuf:{b}")] if service == "dravik.watermark_logo" else []
        cases.append((service, props, "VideoWatermark", [("preset", preset)]))
    # Fields changed from the preset reach the effect.
    custom = [("rotationx", "1"), ("center2x", "0.25"), ("alpha2", "0.75"),
              ("second_is_primary", "1")]
    cases.append(("dravik.grow_from_center", custom, "VideoWatermark",
                  [("preset", "Grow from Center"), ("customize", "1")] +
                  custom))
    cases.append(("dravik.watermark_logo", [("resource", "pixbuf:{b}"), ("alpha2", "0.75"),
                                            ("fade_duration", "0.1")],
                  "VideoWatermark", [("preset", "Watermark Logo"), ("customize", "1"),
                                     ("alpha2", "0.75"), ("fade_duration", "0.1")]))
    cases.append(("dravik.fade_in", [], "VideoFadeIn", []))
    cases.append(("dravik.fade_in", [("color", "#3366cc")], "VideoFadeIn", [("color", "#3366cc")]))
    cases.append(("dravik.fade_out", [], "VideoFadeOut", []))
    cases.append(("dravik.fade_out", [("color", "#ffffff")], "VideoFadeOut", [("color", "#ffffff")]))
    cases.append(("dravik.chroma_key", [], "VideoChromaKey", []))
    return cases


def mlt_render(render, mlt_dir):
    need("melt")
    failures = Failures()
    frame_bytes = 3 * W * H
    last = FRAMES - 1
    env = mlt_env(mlt_dir)
    if "LD_PRELOAD" in env:
        print("SKIP: MLT's pixbuf producer hangs under the sanitizer runtimes; the renders "
              "are checked by the normal pass")
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory() as folder:
        profile = write_profile(folder)
        a, b = os.path.join(folder, "a.ppm"), os.path.join(folder, "b.ppm")
        write_ppm(a, random_bytes(1, frame_bytes))
        write_ppm(b, random_bytes(2, frame_bytes))
        reference = Reference(render, folder)
        for n, (service, props, effect, settings) in enumerate(mlt_cases()):
            out = os.path.join(folder, "out%d.rgb" % n)
            props = [(k, v.format(b=b)) for k, v in props]
            span = ["in=0", "out=%d" % last] + ["%s=%s" % kv for kv in props]
            if service in TRANSITIONS:
                args = ["melt", "-profile", profile, "pixbuf:" + a, "out=%d" % last, "-track",
                        "pixbuf:" + b, "out=%d" % last, "-transition", service, "a_track=0",
                        "b_track=1"] + span
                two_clips = True
            else:
                args = ["melt", "-profile", profile, "pixbuf:" + a, "out=%d" % last, "-filter",
                        service] + span
                two_clips = service == "dravik.watermark_logo"
            args += ["-consumer", "avformat:" + out, "f=rawvideo", "pix_fmt=rgb24",
                     "real_time=-1", "terminate_on_pause=1"]
            label = "%s %s" % (service, " ".join("%s=%s" % kv for kv in props))
            rendered = melt_frames(args, env, out)
            if not failures.check(len(rendered) == FRAMES * frame_bytes,
                                  "%s: melt wrote %d bytes, not %d frames" % (
                                      label, len(rendered), FRAMES)):
                continue
            seconds = effect == "VideoWatermark"
            for position in (0, last // 2, last):
                time, total = float(position), float(last)
                if seconds:  # the watermark measures its animation in seconds
                    time, total = position / FPS, last / FPS
                want = reference.frame(effect, a, b if two_clips else None, time, total, settings)
                got = rendered[position * frame_bytes:(position + 1) * frame_bytes]
                failures.check(got == want, "%s, frame %d: %s" % (
                    label, position, first_difference(got, want)))
        mlt_audio(reference, env, profile, folder, failures)
    return failures.finish("melt renders")


SAMPLE_RATE = 48000
CHANNELS = 2
FRAME_SAMPLES = SAMPLE_RATE // FPS * CHANNELS  # one frame's block, interleaved


def write_wav(path, samples):
    data = struct.pack("<%dh" % len(samples), *samples)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, CHANNELS, SAMPLE_RATE,
                            SAMPLE_RATE * CHANNELS * 2, CHANNELS * 2, 16) +
                b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    with open(path, "rb") as f:
        d = f.read()
    at = d.index(b"data")
    size = struct.unpack_from("<I", d, at + 4)[0]
    body = d[at + 8:at + 8 + size]
    return list(struct.unpack("<%dh" % (len(body) // 2), body))


def mlt_audio(reference, env, profile, folder, failures):
    """The sound through melt: the transitions' mixes and the fades, frame by
    frame against dravik-render's audio step on the same blocks."""
    if shutil.which("ffmpeg") is None:
        print("SKIP (audio): ffmpeg is not installed; it makes the clips with sound")
        return
    last = FRAMES - 1
    clips, sound = [], []
    for n, seed in ((0, 11), (1, 12)):
        rng = random.Random(seed)
        samples = [rng.randrange(-32768, 32768) for _ in range(FRAME_SAMPLES * FRAMES)]
        raw, pcm = os.path.join(folder, "v%d.rgb" % n), os.path.join(folder, "v%d.pcm" % n)
        with open(raw, "wb") as f:
            f.write(random_bytes(seed, 3 * W * H * FRAMES))
        with open(pcm, "wb") as f:
            f.write(struct.pack("<%dh" % len(samples), *samples))
        clip = os.path.join(folder, "clip%d.nut" % n)
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
             "-s", "%dx%d" % (W, H), "-r", str(FPS), "-i", raw, "-f", "s16le", "-ar",
             str(SAMPLE_RATE), "-ac", str(CHANNELS), "-i", pcm, "-c:v", "rawvideo",
             "-c:a", "pcm_s16le", clip])
        clips.append(clip)
        sound.append(samples)
    still = os.path.join(folder, "still.ppm")
    write_ppm(still, random_bytes(3, 3 * W * H))
    cases = [("dravik.crossfade", True, "VideoCrossFade", []),
             ("dravik.wipe", True, "VideoWipe", []),
             ("dravik.spin_in", True, "VideoWatermark", [("preset", "Spin In")]),
             ("dravik.fade_in", False, "VideoFadeIn", []),
             ("dravik.fade_out", False, "VideoFadeOut", [])]
    for service, two, effect, settings in cases:
        out = os.path.join(folder, "sound.wav")
        if two:
            args = ["melt", "-profile", profile, clips[0], "out=%d" % last, "-track", clips[1],
                    "out=%d" % last, "-transition", service, "in=0", "out=%d" % last,
                    "a_track=0", "b_track=1"]
        else:
            args = ["melt", "-profile", profile, clips[0], "out=%d" % last, "-filter", service,
                    "in=0", "out=%d" % last]
        args += ["-consumer", "avformat:" + out, "acodec=pcm_s16le", "ar=%d" % SAMPLE_RATE,
                 "ac=%d" % CHANNELS, "real_time=-1", "terminate_on_pause=1"]
        if os.path.exists(out):
            os.remove(out)
        if not melt_frames(args, env, out):
            failures.check(False, "%s: melt wrote no sound" % service)
            continue
        got = read_wav(out)
        for position in (0, last // 2, last):
            block = slice(position * FRAME_SAMPLES, (position + 1) * FRAME_SAMPLES)
            wa, wb, wo = (os.path.join(folder, n) for n in ("a.wav", "b.wav", "o.wav"))
            write_wav(wa, sound[0][block])
            write_wav(wb, sound[1][block])
            time, total = float(position), float(last)
            if effect == "VideoWatermark":
                time, total = position / FPS, last / FPS
            args = [reference.render, "frame", effect, "--a", still, "--time", repr(time),
                    "--span", repr(total), "-y", "-o", os.path.join(folder, "sound.bmp"),
                    "--audio-a", wa, "--audio-out", wo]
            if two:
                args += ["--b", still, "--audio-b", wb]
            for name, value in settings:
                args += ["--set", "%s=%s" % (name, value)]
            run(args)
            want = read_wav(wo)
            failures.check(got[block] == want, "%s, sound of frame %d differs%s" % (
                service, position,
                "" if len(got) >= block.stop else " (melt wrote %d samples)" % len(got)))


# ---- frei0r hosts -----------------------------------------------------------

def rgba_clip(seed, frames):
    """Random RGBA frames, alpha included, so that its passing shows."""
    return random_bytes(seed, 4 * FW * FH * frames)


def rgb_of(rgba):
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3], out[1::3], out[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(out)


def with_alpha(rgb, alpha_from):
    out = bytearray(len(rgb) // 3 * 4)
    out[0::4], out[1::4], out[2::4] = rgb[0::3], rgb[1::3], rgb[2::3]
    out[3::4] = alpha_from[3::4]
    return bytes(out)


def hex_colour(r, g, b):
    return "#%02x%02x%02x" % (r, g, b)


def expected_frames(reference, folder, effect, clip_a, clip_b, frames, time, span, settings):
    """dravik-render's output for each frame, in RGBA with clip A's alpha."""
    size = 4 * FW * FH
    out = b""
    for k in range(frames):
        fa = clip_a[k * size:(k + 1) * size]
        pa = os.path.join(folder, "fa.ppm")
        write_ppm(pa, rgb_of(fa), FW, FH)
        pb = None
        if clip_b is not None:
            pb = os.path.join(folder, "fb.ppm")
            write_ppm(pb, rgb_of(clip_b[k * size:(k + 1) * size]), FW, FH)
        rgb = reference.frame(effect, pa, pb, time, span, settings)
        out += with_alpha(rgb, fa)
    return out


def gst(render, frei0r_dir):
    need("gst-launch-1.0")
    env = host_env(FREI0R_PATH=frei0r_dir)
    failures = Failures()
    frames = 3
    with tempfile.TemporaryDirectory() as folder:
        # A registry of this run's own, so that no stale scan hides the
        # plug-ins just built.
        env["GST_REGISTRY"] = os.path.join(folder, "registry.bin")
        element = "frei0r-mixer-dravik-crossfade"
        try:
            run(["gst-inspect-1.0", element], env)
        except RuntimeError as e:
            failures.check(False, "GStreamer does not offer %s: %s" % (element, e))
            return failures.finish("gst-launch-1.0")
        clip_a, clip_b = rgba_clip(3, frames), rgba_clip(4, frames)
        pa, pb = os.path.join(folder, "a.rgba"), os.path.join(folder, "b.rgba")
        with open(pa, "wb") as f:
            f.write(clip_a)
        with open(pb, "wb") as f:
            f.write(clip_b)
        reference = Reference(render, folder)
        caps = ["width=%d" % FW, "height=%d" % FH, "format=rgba", "framerate=%d/1" % FPS]
        for position, (r, g, b) in ((0.0, (0, 0, 0)), (0.3, (255, 102, 51)), (0.75, (0, 0, 0)),
                                    (1.0, (51, 102, 204))):
            out = os.path.join(folder, "out.rgba")
            run(["gst-launch-1.0", "-q", element, "name=m", "position=%r" % position,
                 "color-r=%r" % (r / 255), "color-g=%r" % (g / 255), "color-b=%r" % (b / 255),
                 "!", "video/x-raw,format=RGBA", "!", "filesink", "location=" + out,
                 "filesrc", "location=" + pa, "!", "rawvideoparse"] + caps + ["!", "m.sink_0",
                 "filesrc", "location=" + pb, "!", "rawvideoparse"] + caps + ["!", "m.sink_1"],
                env)
            with open(out, "rb") as f:
                got = f.read()
            settings = [("color", hex_colour(r, g, b))]
            want = expected_frames(reference, folder, "VideoCrossFade", clip_a, clip_b, frames,
                                   position, 1.0, settings)
            failures.check(got == want, "cross fade at %r through %s: %s" % (
                position, hex_colour(r, g, b), first_difference(got, want, FW, 4)))
    return failures.finish("gst-launch-1.0")


def ffmpeg(render, frei0r_dir):
    need("ffmpeg")
    env = host_env(FREI0R_PATH=frei0r_dir)
    failures = Failures()
    frames = 2
    with tempfile.TemporaryDirectory() as folder:
        clip = rgba_clip(5, frames)
        pa = os.path.join(folder, "a.rgba")
        with open(pa, "wb") as f:
            f.write(clip)
        reference = Reference(render, folder)
        # Progress as frame `time` of a span of `span`: the chroma key's
        # ratio is the double quotient, which the position carries whole.
        cases = [("dravik_fade_in", "VideoFadeIn", (0.3, 1.0), (51, 102, 204)),
                 ("dravik_fade_out", "VideoFadeOut", (0.6, 1.0), (0, 0, 0)),
                 ("dravik_fade_out", "VideoFadeOut", (1.0, 1.0), (255, 255, 255)),
                 ("dravik_chroma_key", "VideoChromaKey", (1.0, 48.0), None),
                 ("dravik_chroma_key", "VideoChromaKey", (25.0, 48.0), None)]
        for plugin, effect, (time, span), colour in cases:
            position = time / span
            params = "%r" % position
            settings = []
            if colour:
                params += "|0x%02x%02x%02x" % colour
                settings = [("color", hex_colour(*colour))]
            out = os.path.join(folder, "out.rgba")
            run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
                 "-s", "%dx%d" % (FW, FH), "-r", str(FPS), "-i", pa, "-vf",
                 "frei0r=filter_name=%s:filter_params=%s" % (plugin, params),
                 "-f", "rawvideo", "-pix_fmt", "rgba", out], env)
            with open(out, "rb") as f:
                got = f.read()
            want = expected_frames(reference, folder, effect, clip, None, frames, time, span,
                                   settings)
            failures.check(got == want, "%s at %r: %s" % (
                plugin, position, first_difference(got, want, FW, 4)))
    return failures.finish("ffmpeg -vf frei0r")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    command, render, folder = sys.argv[1:]
    if folder == "none":
        what = "MLT module" if command.startswith("mlt") else "frei0r plug-ins"
        print("SKIP: the %s were not built (their host's development files are missing)" % what
              if what.endswith("s") else "SKIP: the %s was not built (libmlt-dev is missing)" % what)
        return SKIP
    commands = {"mlt-query": mlt_query, "mlt-render": mlt_render, "gst": gst, "ffmpeg": ffmpeg}
    return commands[command](render, folder)


if __name__ == "__main__":
    sys.exit(main())
