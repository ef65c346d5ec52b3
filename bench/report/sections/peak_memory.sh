#!/usr/bin/env bash
# Peak memory of a 4K and an 8K render beside the ffmpeg command line on
# the same job: a one-second fade-in of an H.264 clip into H.264 at
# veryfast, sound included. dravik-render runs with its default memory
# budget (a quarter of this machine's memory), which shrinks its queues and
# the encoder's threads for large frames; ffmpeg runs as it is.
# Usage: peak_memory.sh BUILD_DIR WORK_DIR; prints a markdown section.
set -euo pipefail
build="$1"
work="$2/peak-memory"
render="$build/bin/dravik-render"
mkdir -p "$work"

# Peak resident memory (KB) and wall time (s) of a command, from wait4.
measure() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
_, status, usage = os.wait4(child.pid, 0)
err = child.stderr.read().decode(errors="replace").strip().replace("\n", " ")
code = os.waitstatus_to_exitcode(status)
print(f"{usage.ru_maxrss} {time.monotonic() - start:.1f} {code} {err[:200]}")
PY
}

machine_kb=$(awk '/MemTotal/ {print $2}' /proc/meminfo)
echo "## Peak memory of large renders"
echo
echo "A one-second fade-in (30 frames) of an H.264 clip with sound into H.264 (libx264 veryfast) and AAC,"
echo "by \`dravik-render render FadeIn\` with its default memory budget ($((machine_kb / 4 / 1024)) MB, a quarter of"
echo "this machine's $((machine_kb / 1024)) MB) and by \`ffmpeg -vf fade=in\` on the same clip. Peak resident memory"
echo "from wait4; one run each, on $(nproc) processors."
echo
echo "| Size | dravik-render peak | ffmpeg peak | dravik-render time | ffmpeg time |"
echo "|---|---:|---:|---:|---:|"
for size in 3840x2160 7680x4320; do
  clip="$work/clip-$size.mp4"
  [ -f "$clip" ] || ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$size:r=30:d=1" \
    -f lavfi -i "sine=r=48000:d=1" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$clip"
  read -r ours ours_s ours_rc ours_err < <(measure env DRAVIK_REGISTRY="$work/registry.reg" "$render" \
    render FadeIn "$clip" -o "$work/ours-$size.mp4" -y --quiet --set duration=1)
  read -r theirs theirs_s theirs_rc theirs_err < <(measure ffmpeg -nostdin -v error -y -i "$clip" \
    -vf fade=in:d=1 -c:v libx264 -preset veryfast -c:a aac "$work/ffmpeg-$size.mp4")
  cell() { [ "$2" = 0 ] && echo "$(( $1 / 1024 )) MB" || echo "failed ($2): $3"; }
  echo "| $size | $(cell "$ours" "$ours_rc" "$ours_err") | $(cell "$theirs" "$theirs_rc" "$theirs_err") | ${ours_s} s | ${theirs_s} s |"
done
echo
