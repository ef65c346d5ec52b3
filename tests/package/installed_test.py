#!/usr/bin/env python3
"""The installed package in the hosts, as they find it by themselves.

  installed_test.py WORK_FOLDER

Run by tests/package/run after dpkg has installed the package, with neither
MLT_REPOSITORY nor FREI0R_PATH set.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "adapters"))
from hosts_test import (FILTERS, H, PATTERNS, TRANSITIONS, W, Failures,  # noqa: E402
                        Reference, first_difference, melt_frames, random_bytes, run,
                        write_ppm, write_profile)

RENDER = "/usr/bin/dravik-render"
FREI0R_ELEMENTS = ["frei0r-mixer-dravik-crossfade", "frei0r-filter-dravik-fade-in",
                   "frei0r-filter-dravik-fade-out", "frei0r-filter-dravik-chroma-key"]
KDENLIVE = "/usr/share/kdenlive"
SHOTCUT = "/usr/share/shotcut/qml/filters"


def main():
    folder = sys.argv[1]
    env = dict(os.environ)
    failures = Failures()

    for kind, services in (("transition", TRANSITIONS), ("filter", FILTERS)):
        listed = run(["melt", "-query", kind + "s"], env)
        for service in services:
            failures.check("  - %s\n" % service in listed,
                           "melt lists no %s %s" % (kind, service))
            files = os.path.join(KDENLIVE, "transitions" if kind == "transition" else "effects",
                                 service.replace(".", "_") + ".xml")
            failures.check(os.path.isfile(files), "no Kdenlive file %s" % files)
    # The metadata lies beside the installed module.
    meta = run(["melt", "-query", "transition=dravik.wipe"], env)
    failures.check("title: Video Wipe" in meta and "Counter-CW Dial" in meta,
                   "melt finds no metadata of dravik.wipe")
    for name in ("dravik_fade_in", "dravik_fade_out", "dravik_chroma_key",
                 "dravik_watermark_logo"):
        failures.check(os.path.isfile(os.path.join(SHOTCUT, name, "meta.qml")),
                       "no Shotcut folder %s" % name)

    # A registry of this run's own, so that no stale scan hides the plug-ins.
    gst_env = dict(env, GST_REGISTRY=os.path.join(folder, "gst-registry.bin"))
    for element in FREI0R_ELEMENTS:
        try:
            run(["gst-inspect-1.0", element], gst_env)
        except RuntimeError as e:
            failures.check(False, "gst-inspect-1.0 finds no %s: %s" % (element, e))

    # A wipe through the installed MLT module, against the installed
    # dravik-render on the same pictures.
    frames = 5
    frame_bytes = 3 * W * H
    profile = write_profile(folder)
    a, b = os.path.join(folder, "a.ppm"), os.path.join(folder, "b.ppm")
    write_ppm(a, random_bytes(1, frame_bytes))
    write_ppm(b, random_bytes(2, frame_bytes))
    out = os.path.join(folder, "wipe.rgb")
    pattern = PATTERNS[11]
    args = ["melt", "-profile", profile, "pixbuf:" + a, "out=%d" % (frames - 1), "-track",
            "pixbuf:" + b, "out=%d" % (frames - 1), "-transition", "dravik.wipe", "a_track=0",
            "b_track=1", "in=0", "out=%d" % (frames - 1), "pattern=" + pattern,
            "-consumer", "avformat:" + out, "f=rawvideo", "pix_fmt=rgb24", "real_time=-1",
            "terminate_on_pause=1"]
    rendered = melt_frames(args, env, out)
    if failures.check(len(rendered) == frames * frame_bytes,
                      "melt wrote %d bytes of the wipe, not %d frames" % (len(rendered), frames)):
        reference = Reference(RENDER, folder)
        for position in (1, 2, 3):
            want = reference.frame("VideoWipe", a, b, float(position), float(frames - 1),
                                   [("type", pattern)])
            got = rendered[position * frame_bytes:(position + 1) * frame_bytes]
            failures.check(got == want, "the wipe, frame %d: %s" % (
                position, first_difference(got, want)))
    return failures.finish("the installed package")


if __name__ == "__main__":
    sys.exit(main())
