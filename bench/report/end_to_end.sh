#!/usr/bin/env bash
# The end-to-end row: the wipe over two 10 s 1920 x 1080 clips, rendered by
# dravik-render and by the FFmpeg command line's xfade with the same
# encoder (libx264, dravik-render's preset and quality), each RUNS times in
# alternation. Prints the wall times as JSON.
#
#   end_to_end.sh DRAVIK_RENDER WORK_DIR RUNS
set -euo pipefail
render="$1" work="$2" runs="$3"
mkdir -p "$work"
cd "$work"
# Two clips with detail and motion, encoded as most video arrives: H.264, yuv420p.
ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p a.mp4
ffmpeg -v error -y -f lavfi -i "gradients=size=1920x1080:rate=25:duration=10:speed=0.02" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p b.mp4

now() { date +%s.%N; }
# The wipe's span, as dravik-render reports it ("N frames (K through the
# effect)"), sets xfade's duration and offset so both render the same timeline.
"$render" render VideoWipe a.mp4 b.mp4 -y -o ours.mp4 --quiet --stats 2>stats.txt
span=$(sed -n 's/.*(\([0-9]*\) through the effect).*/\1/p' stats.txt | head -1)
duration=$(python3 -c "print($span / 25)")
offset=$(python3 -c "print(10 - $span / 25)")
ours=() theirs=()
for _ in $(seq "$runs"); do
  t0=$(now)
  "$render" render VideoWipe a.mp4 b.mp4 -y -o ours.mp4 --quiet --stats 2>stats.txt
  t1=$(now)
  ffmpeg -v error -y -i a.mp4 -i b.mp4 \
    -filter_complex "[0:v][1:v]xfade=transition=wiperight:duration=$duration:offset=$offset,format=yuv420p" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p theirs.mp4
  t2=$(now)
  ours+=("$(python3 -c "print($t1 - $t0)")")
  theirs+=("$(python3 -c "print($t2 - $t1)")")
done
frames_ours=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 ours.mp4)
frames_theirs=$(ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 theirs.mp4)
python3 - "$span" "$frames_ours" "$frames_theirs" "$(IFS=,; echo "${ours[*]}")" "$(IFS=,; echo "${theirs[*]}")" stats.txt <<'PY'
import json, sys
span, fo, ft, ours, theirs, stats = sys.argv[1:]
print(json.dumps({
    "clips": "2 x 10 s, 1920x1080, 25 fps, H.264 yuv420p",
    "encoder": "libx264 -preset veryfast, default quality",
    "span_frames": int(span),
    "frames": {"ours": int(fo), "ffmpeg": int(ft)},
    "ours_s": [float(v) for v in ours.split(",")],
    "ffmpeg_s": [float(v) for v in theirs.split(",")],
    "ours_stats": open(stats).read().strip().splitlines(),
    "ffmpeg_command": "ffmpeg -i a.mp4 -i b.mp4 -filter_complex "
                      "'[0:v][1:v]xfade=transition=wiperight:duration=D:offset=O,format=yuv420p' "
                      "-c:v libx264 -preset veryfast -pix_fmt yuv420p out.mp4",
}, indent=1))
PY
