#!/usr/bin/env python3
"""The README's melt example, run as the README gives it: from a checkout's
root (here a folder whose build/ is this build) after the demo made its
clips. It must write its 50 frames and say nothing of missing plug-ins.

usage: readme_melt.py README DRAVIK_RENDER BUILD_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "adapters"))
from hosts_test import mlt_env  # noqa: E402


def melt_example(readme):
    for block in re.findall(r"```sh\n(.*?)```", open(readme, encoding="utf-8").read(), re.S):
        if "melt" in block and "MLT_REPOSITORY" in block:
            return block
    sys.exit("the README has no melt example")


def main():
    readme, render, build = sys.argv[1:4]
    if not shutil.which("melt"):
        print("melt is not installed")
        return 77
    example = melt_example(readme)
    # melt as the sanitizer build's other host tests run it.
    env = mlt_env(os.path.join(build, "mlt"))
    with tempfile.TemporaryDirectory() as root:
        if env["MLT_REPOSITORY"] == os.path.join(build, "mlt"):
            os.symlink(build, os.path.join(root, "build"))
        else:
            # The sanitizer build's repository (hosts_test.mlt_env), where
            # the example looks for the build's.
            os.mkdir(os.path.join(root, "build"))
            os.symlink(env["MLT_REPOSITORY"], os.path.join(root, "build", "mlt"))
        # The demo's clips, small: the example reads their first 50 frames.
        subprocess.run([render, "demo", "--size", "160x90", "--out", "dravik-demo", "--quiet"],
                       cwd=root, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, DRAVIK_REGISTRY=os.path.join(root, "registry.reg")))
        run = subprocess.run(["bash", "-euc", example], cwd=root, env=env, capture_output=True,
                             text=True, timeout=240)
        said = run.stdout + run.stderr
        if run.returncode != 0 or "no plugins found" in said.lower() or "failed to load" in said.lower():
            print(said[-2000:])
            sys.exit("the README's melt example failed (status %d)" % run.returncode)
        outputs = re.findall(r"avformat:(\S+)", example)
        out = os.path.join(root, outputs[0]) if outputs else ""
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", out],
                               capture_output=True, text=True)
        frames = probe.stdout.strip()
        if frames != "50":
            sys.exit("the README's melt example wrote %r frames to %s, not 50" % (frames, out))
    print("the README's melt example wrote its 50 frames")
    return 0


if __name__ == "__main__":
    sys.exit(main())
