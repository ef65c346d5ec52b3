#!/usr/bin/env bash
# The end-to-end rows: the wipe over two 10 s clips (H.264, yuv420p, as most
# video arrives) at 1920 x 1080 and 3840 x 2160, rendered by dravik-render
# and by the FFmpeg command line's xfade on the same timeline, into x264
# veryfast and into raw BGR in NUT, on three pinned cores and on all of
# them. Each command runs RUNS times, alternating with its FFmpeg twin;
# every run's wall time, CPU time and peak resident memory is kept, and
# the load average before and after. The outputs go to /dev/null through a
# pipe on both sides, so that neither measures the disk. Prints JSON with
# the rows and the table (end_to_end.py makes it).
#
#   end_to_end.sh DRAVIK_RENDER WORK_DIR RUNS
#   DRAVIK_BENCH_E2E_SIZES   sizes to run (default "1920x1080 3840x2160")
#   DRAVIK_BENCH_E2E_CORES   the three cores to pin to (default: the three idlest)
set -euo pipefail
runs="$3"
render="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
mkdir -p "$2"
work="$(cd "$2" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
sizes="${DRAVIK_BENCH_E2E_SIZES:-1920x1080 3840x2160}"
cd "$work"
rows="$work/rows.txt"
: >"$rows"
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
load_before="$(loadavg)"

# The three cores that were idlest over a second, CPU 0 last.
if [ -n "${DRAVIK_BENCH_E2E_CORES:-}" ]; then
  three="$DRAVIK_BENCH_E2E_CORES"
else
  three=$(python3 "$here/idle_cpu.py" --count 3)
fi

# One run: wall, user and system seconds and peak resident kilobytes.
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>>"$work/errors.txt"
  cat "$work/time.txt"
}

for size in $sizes; do
  a="a-$size.mp4" b="b-$size.mp4"
  [ -f "$a" ] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=25:duration=10" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$a"
  [ -f "$b" ] || ffmpeg -v error -y -f lavfi -i "gradients=size=$size:rate=25:duration=10:speed=0.02" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$b"
  # The wipe's span, as dravik-render reports it, sets xfade's duration and
  # offset so that both render the same timeline.
  "$render" render VideoWipe "$a" "$b" -y -o - --format nut --vcodec rawvideo --quiet --stats \
    2>"$work/stats.txt" >/dev/null
  span=$(sed -n 's/.*(\([0-9]*\) through the effect).*/\1/p' "$work/stats.txt" | head -1)
  xfade="xfade=transition=wiperight:duration=$(python3 -c "print($span / 25)"):offset=$(python3 -c "print(10 - $span / 25)")"
  for job in x264 raw; do
    if [ "$job" = x264 ]; then
      ours=(render VideoWipe "$a" "$b" -y -o - --format matroska --vcodec libx264 --preset veryfast --quiet)
      theirs=(-v error -y -i "$a" -i "$b" -filter_complex "[0:v][1:v]$xfade,format=yuv420p"
              -c:v libx264 -preset veryfast -pix_fmt yuv420p -f matroska -)
    else
      ours=(render VideoWipe "$a" "$b" -y -o - --format nut --vcodec rawvideo --quiet)
      theirs=(-v error -y -i "$a" -i "$b" -filter_complex "[0:v][1:v]$xfade,format=bgr24"
              -c:v rawvideo -f nut -)
    fi
    for cores in 3 all; do
      pin=()
      [ "$cores" = 3 ] && pin=(taskset -c "$three")
      for _ in $(seq "$runs"); do
        echo "$size $job $cores ours $(timed "${pin[@]}" "$render" "${ours[@]}")" >>"$rows"
        echo "$size $job $cores ffmpeg $(timed "${pin[@]}" ffmpeg "${theirs[@]}")" >>"$rows"
      done
    done
  done
  "$render" "${ours[@]:0:4}" -y -o - --format nut --vcodec rawvideo --quiet --stats 2>"$work/stats-$size.txt" >/dev/null
done
load_after="$(loadavg)"
python3 "$here/end_to_end.py" "$rows" "$runs" "$three" "$load_before" "$load_after" "$(nproc)" \
  "$work"/stats-*.txt
