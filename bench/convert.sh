#!/usr/bin/env bash
# Converts the same 20-picture show of real-size photos (4000x3000 and 3000x4000 JPEGs, 3 s
# crossfades, 3 s holds, one MP3 soundtrack) to an NTSC DVD MPEG file twice: with lumetta-cli and
# with the equivalent ffmpeg command line (each picture fitted on black with scale and pad,
# xfade crossfades of the same length, the same holds, -target ntsc-dvd with MP2 audio).
# Prints the wall time, speed and peak memory of each and, as the last line, the ratio.
#
# Usage: bench/convert.sh [BUILD_DIR]   (default build/default; lumetta-cli must be built)
set -euo pipefail

build_dir=${1:-build/default}
cli="$build_dir/bin/lumetta-cli"
if [ ! -x "$cli" ]; then
  echo "bench/convert.sh: $cli not found; build it first (cmake --build --preset default --target lumetta-cli)" >&2
  exit 1
fi
for tool in ffmpeg /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/convert.sh: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done

pictures=20
transition=3
interval=3
fps=29.97
work="$build_dir/bench-convert"
mkdir -p "$work"

# The photos: noisy test patterns so that they cost what real photos cost to decode. Made once.
if [ ! -f "$work/p20.jpg" ]; then
  echo "Making $pictures test photos in $work ..."
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=4000x3000:r=1,noise=alls=18:allf=t" \
    -frames:v 16 -q:v 3 "$work/p%02d.jpg"
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=3000x4000:r=1,noise=alls=18:allf=t" \
    -frames:v 4 -q:v 3 -start_number 17 "$work/p%02d.jpg"
fi
show_seconds=$((pictures * (transition + interval)))
if [ ! -f "$work/music.mp3" ]; then
  ffmpeg -v error -y -f lavfi -i "sine=f=440:d=$show_seconds" -ac 2 -ar 44100 -b:a 192k "$work/music.mp3"
fi

# The project: style 118 is the crossfade.
project="$work/show.psp"
{
  printf '%s|\r\n' "$pictures"
  for i in $(seq -w 1 "$pictures"); do
    printf '%s\r\n118|%s*%s!\r\n' "$(realpath "$work/p$i.jpg")" "$transition" "$interval"
  done
  printf '1\r\n%s\r\n' "$(realpath "$work/music.mp3")"
  for _ in $(seq 1 "$pictures"); do
    printf '0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||\r\n'
  done
} > "$project"

# The ffmpeg pipeline: a 3 s black lead-in, then every picture as a clip of transition + interval
# + the next transition, chained with xfade. Pictures are read at 1 frame per second (each is
# decoded 6 to 9 times, not 30 times per second) and brought to the output rate by fps.
inputs=(-f lavfi -t "$transition" -i "color=c=black:s=720x480:r=30000/1001")
filter="[0:v]format=yuv420p,setsar=1[c0];"
previous="c0"
offset=0
for i in $(seq 1 "$pictures"); do
  name=$(printf 'p%02d.jpg' "$i")
  length=$((transition + interval + transition))
  [ "$i" -eq "$pictures" ] && length=$((transition + interval))
  inputs+=(-loop 1 -framerate 1 -t "$length" -i "$work/$name")
  filter+="[$i:v]scale=720:480:force_original_aspect_ratio=decrease,pad=720:480:(ow-iw)/2:(oh-ih)/2,setsar=1,fps=30000/1001,format=yuv420p[s$i];"
  filter+="[$previous][s$i]xfade=transition=fade:duration=$transition:offset=$offset[x$i];"
  previous="x$i"
  offset=$((offset + transition + interval))
done
filter=${filter%;}
music_index=$((pictures + 1))

lumetta_out="$work/lumetta.mpg"
ffmpeg_out="$work/ffmpeg.mpg"
rm -f "$lumetta_out" "$ffmpeg_out"

measure() { # label, log file, command...
  local log=$2
  shift 2
  /usr/bin/time -v "$@" >"$log.out" 2>"$log"
}
wall_seconds() { # from /usr/bin/time -v: h:mm:ss or m:ss.ss
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$1"
}
peak_mb() {
  awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$1"
}

echo "Converting with lumetta-cli ..."
measure lumetta "$work/lumetta.time" "$cli" convert "$project" -o "$lumetta_out" --type ntsc-dvd --profile
echo "Converting with ffmpeg ..."
measure ffmpeg "$work/ffmpeg.time" ffmpeg -v error -y "${inputs[@]}" -i "$work/music.mp3" \
  -filter_complex "$filter" -map "[$previous]" -map "$music_index:a" \
  -target ntsc-dvd -c:a mp2 -b:a 224k -ar 48000 -ac 2 -shortest "$ffmpeg_out"

lumetta_time=$(wall_seconds "$work/lumetta.time")
ffmpeg_time=$(wall_seconds "$work/ffmpeg.time")
duration() {
  ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1"
}
echo
echo "Show: $pictures pictures of 4000x3000 / 3000x4000, ${transition} s crossfades, ${interval} s holds, ${show_seconds} s"
grep -A9 'Time per stage' "$work/lumetta.time.out" || true
awk -v t="$lumetta_time" -v v="$show_seconds" -v m="$(peak_mb "$work/lumetta.time")" -v d="$(duration "$lumetta_out")" \
  'BEGIN { printf "lumetta: %.2f s wall, %.2f s of video per second, peak memory %s MB, output %.2f s\n", t, v / t, m, d }'
awk -v t="$ffmpeg_time" -v v="$show_seconds" -v m="$(peak_mb "$work/ffmpeg.time")" -v d="$(duration "$ffmpeg_out")" \
  'BEGIN { printf "ffmpeg:  %.2f s wall, %.2f s of video per second, peak memory %s MB, output %.2f s\n", t, v / t, m, d }'
awk -v l="$lumetta_time" -v f="$ffmpeg_time" 'BEGIN { printf "ratio (ffmpeg time / lumetta time): %.2f\n", f / l }'
