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
  ffprobe -v error \
    -show_entries format=format_name,duration,size:stream=index,codec_type,codec_name,width,height,r_frame_rate,display_aspect_ratio,sample_rate,channels,bit_rate \
    -of default=noprint_wrappers=0 "$out"
fi
