#!/usr/bin/env bash
# Runs the main job on the bundled sample show: converts it to an NTSC DVD MPEG file under the
# build folder and shows what the file holds.
set -euo pipefail
build_dir=${1:-build/default}
cli="$build_dir/bin/lumetta-cli"
show=data/sample/sample.psp
if [ ! -f "$show" ]; then
  echo "demo: the sample show $show is missing" >&2
  exit 1
fi

"$cli" info "$show" || true
echo

out_dir="$build_dir/demo"
mkdir -p "$out_dir"
out="$(realpath "$out_dir")/sample-ntsc-dvd.mpg"
"$cli" convert "$show" -o "$out" --type ntsc-dvd --profile

echo
echo "The demo video is $out"
if command -v ffprobe >/dev/null; then
  probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=nw=1:nk=1 "$out" | paste -sd' '; }
  read -r vcodec width height aspect rate <<<"$(probe v:0 stream=codec_name,width,height,r_frame_rate,display_aspect_ratio)"
  read -r acodec samplerate channels abitrate <<<"$(probe a:0 stream=codec_name,sample_rate,channels,bit_rate)"
  read -r duration size <<<"$(ffprobe -v error -show_entries format=duration,size -of default=nw=1:nk=1 "$out" | paste -sd' ')"
  echo "It holds:"
  echo "  video: $vcodec ${width}x${height} at $rate frames per second, aspect $aspect"
  echo "  audio: $acodec ${samplerate} Hz, $channels channels, $((abitrate / 1000)) kbit/s"
  echo "  length ${duration} s, $((size / 1024)) KiB (an MPEG program stream for DVD authoring)"
fi
