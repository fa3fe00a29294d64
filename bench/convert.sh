#!/usr/bin/env bash
# How fast lumetta-cli converts a photo slide show, side by side with the best single FFmpeg
# command line for the same show.
#
# The show: 20 generated photo-like pictures (gradients, textures at two scales, shapes and
# grain, so that they cost what photographs cost to decode and to encode) of mixed sizes from
# 0.3 to 20 megapixels: landscape, portrait, square and a 3:1 panorama, JPEG mostly, two PNG.
# Style 118 (crossfade) transitions of 3 s, holds of 3 s, one MP3 of the show's length (a tone
# mixed with noise), NTSC DVD: 120 s of video.
#
# The FFmpeg command line is one ffmpeg run that decodes and fits each picture once (scale to the
# DVD's pixel shape, pad on black, convert to 4:4:4 once), repeats it with the loop filter, joins
# the 20 clips with 19 xfade crossfades (the first fades in from black) and encodes with
# -target ntsc-dvd and AC-3 audio, as Lumetta writes an NTSC DVD.
#
# Cases, run ROUNDS times each, alternating, with medians of wall time, CPU time (user + sys) and
# peak memory:
#   lumetta  the show above
#   ffmpeg   the FFmpeg command line above
#   holds30  the show with holds of 30 s (660 s of video): what held pictures cost
#   hd1080   lumetta-cli --type hd1080 --fps 30 against the same kind of FFmpeg command line with
#            libx264 as one would choose it for HD (preset HD_PRESET, CRF HD_CRF, 3 B frames, a
#            key frame every 2 s, the level 4.0 buffer cap) and AAC in MP4, and against MLT's
#            melt (a crossfade of the same length between still clips, the same x264 settings,
#            parallel rendering) when melt is installed; skipped when lumetta-cli does not know
#            the type, or when SKIP_HD=1
#   hd1080-holds30  lumetta-cli --type hd1080 on the show with 30 s holds
#   hd720    the same at --type hd720 (level 3.1 buffer cap)
#            With QUALITY=1 (the default) each HD file is compared with a lossless render of its
#            own frames by the same program (lumetta-cli with LUMETTA_LOSSLESS_H264=1, FFmpeg and
#            melt with x264 at QP 0): size of the video stream, PSNR and SSIM over all frames and
#            over the worst tenth of them.
#   before   with BEFORE_CLI=/path/to/an/older/lumetta-cli: that program on the 3 s show, in the
#            same rounds, to show what a change gains side by side
# The last two lines printed are the ratio of the FFmpeg command line's wall time to Lumetta's and
# the ratio of the 30-second-hold show's wall time to the 3-second one's.
#
# Usage: bench/convert.sh [BUILD_DIR]   (default build/default; lumetta-cli must be built)
#        ROUNDS=3 SKIP_HD=1 HD_PRESET=medium HD_CRF=20 BEFORE_CLI=/tmp/old/lumetta-cli \
#          bench/convert.sh build/default
set -euo pipefail

build_dir=${1:-build/default}
rounds=${ROUNDS:-3}
# The x264 settings of Lumetta's HD types, so that both sides do the same work per frame.
hd_preset=${HD_PRESET:-medium}
hd_crf=${HD_CRF:-20}
before_cli=${BEFORE_CLI:-}

cli="$build_dir/bin/lumetta-cli"
if [ ! -x "$cli" ]; then
  echo "bench/convert.sh: $cli not found; build it first (cmake --build --preset default --target lumetta-cli)" >&2
  exit 1
fi
for tool in ffmpeg ffprobe /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/convert.sh: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done

pictures=20
transition=3
interval=3
long_interval=30
show_seconds=$((pictures * (transition + interval)))
work="$(realpath -m "$build_dir/bench-convert")"
mkdir -p "$work"

# name width height: mixed sizes and shapes, as from several cameras and phones.
picture_list=(
  photo01.jpg 4000 3000
  photo02.jpg 3000 4000
  photo03.jpg 640 480
  photo04.jpg 5472 3648
  photo05.jpg 6000 2000
  photo06.jpg 2000 2000
  photo07.jpg 1600 1200
  photo08.jpg 2448 3264
  photo09.png 1920 1080
  photo10.jpg 3264 2448
  photo11.jpg 1024 768
  photo12.jpg 2592 1944
  photo13.jpg 1080 1080
  photo14.jpg 4608 3456
  photo15.jpg 1200 1600
  photo16.png 800 600
  photo17.jpg 5184 3456
  photo18.jpg 2048 1536
  photo19.jpg 3000 3000
  photo20.jpg 2736 3648
)
names=()
for ((i = 0; i < ${#picture_list[@]}; i += 3)); do
  names+=("${picture_list[i]}")
done

# A photo-like picture: a three-colour gradient, grey texture at a coarse and a fine scale (blended
# so that the colours stay), a few translucent shapes and grain.
make_picture() { # file width height seed
  local file=$1 w=$2 h=$3 seed=$4
  local c0 c1 c2 boxes="" k
  c0=$(printf '0x%02x%02x%02x' $(((seed * 53) % 200 + 30)) $(((seed * 97) % 180 + 40)) $(((seed * 31) % 220 + 20)))
  c1=$(printf '0x%02x%02x%02x' $(((seed * 71) % 120 + 130)) $(((seed * 37) % 120 + 120)) $(((seed * 13) % 140 + 60)))
  c2=$(printf '0x%02x%02x%02x' $(((seed * 19) % 90 + 20)) $(((seed * 43) % 110 + 40)) $(((seed * 61) % 90 + 20)))
  for k in 1 2 3 4 5; do
    boxes+=",drawbox=x=$(((seed * 37 + k * 211) % 90 * w / 100)):y=$(((seed * 23 + k * 137) % 85 * h / 100))"
    boxes+=":w=$(((k * 7 + seed) % 20 * w / 100 + w / 20)):h=$(((k * 11 + seed) % 25 * h / 100 + h / 20))"
    boxes+=":color=0x$(printf '%02x%02x%02x' $(((seed * k * 29) % 256)) $(((seed * k * 67) % 256)) $(((seed * k * 101) % 256)))@0.5:t=fill"
  done
  ffmpeg -v error -y \
    -f lavfi -i "gradients=s=${w}x${h}:c0=$c0:c1=$c1:c2=$c2:nb_colors=3:x0=0:y0=$((h * (seed % 3) / 3)):x1=$w:y1=$((h - h * (seed % 4) / 4)):seed=$seed" \
    -f lavfi -i "color=gray:s=$((w / 6 + 2))x$((h / 6 + 2)),format=gray,noise=alls=80:allf=u:all_seed=$seed,scale=$w:$h:flags=bicubic" \
    -f lavfi -i "color=gray:s=$((w / 40 + 2))x$((h / 40 + 2)),format=gray,noise=alls=80:allf=u:all_seed=$((seed + 1)),scale=$w:$h:flags=bicubic" \
    -filter_complex "[0:v]format=gbrp[base];[1:v]format=gbrp[fine];[2:v]format=gbrp[coarse];[base][coarse]blend=all_mode=softlight:all_opacity=0.8[b1];[b1][fine]blend=all_mode=overlay:all_opacity=0.35$boxes,noise=alls=8:allf=u" \
    -frames:v 1 -q:v 3 "$file"
}

if [ ! -f "$work/${names[-1]}" ]; then
  echo "Making $pictures photo-like pictures in $work (once) ..."
  for ((i = 0; i < ${#picture_list[@]}; i += 3)); do
    make_picture "$work/${picture_list[i]}" "${picture_list[i + 1]}" "${picture_list[i + 2]}" $((i / 3 + 1))
  done
fi
if [ ! -f "$work/music.mp3" ]; then
  ffmpeg -v error -y -f lavfi -i "sine=f=440:d=$show_seconds:sample_rate=44100" \
    -f lavfi -i "anoisesrc=d=$show_seconds:a=0.05:sample_rate=44100:seed=3" \
    -filter_complex "[0:a][1:a]amix=inputs=2,aformat=channel_layouts=stereo" \
    -ar 44100 -b:a 192k "$work/music.mp3"
fi

# A project file as the program writes it: style 118 is the crossfade.
write_project() { # file interval
  local file=$1 hold=$2 name
  {
    printf '%s|\r\n' "$pictures"
    for name in "${names[@]}"; do
      printf '%s\r\n118|%s*%s!\r\n' "$work/$name" "$transition" "$hold"
    done
    printf '1\r\n%s\r\n' "$work/music.mp3"
    for _ in "${names[@]}"; do
      printf '0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||\r\n'
    done
  } >"$file"
}
write_project "$work/show.psp" "$interval"
write_project "$work/show-holds30.psp" "$long_interval"

# The FFmpeg filter graph for a frame of width x height with the given pixel aspect (as a
# fraction) and frame rate: each picture is read once, fitted, converted to 4:4:4 and looped for
# the length of its clip (its transition in, its hold, the next picture's transition); the first
# fades in from black, the others join with xfade.
ffmpeg_inputs=()
ffmpeg_filter=""
ffmpeg_last=""
build_ffmpeg_graph() { # width height pixel-aspect rate
  local width=$1 height=$2 aspect=$3 rate=$4 i seconds frames offset=0
  # Width on the frame of a picture whose own proportions are a, in output pixels: a * height /
  # aspect; it fills the width when that is wider than the frame.
  local fit="scale=w='if(gt(a/($aspect)*$height,$width),$width,2*trunc(a/($aspect)*$height/2))'"
  fit+=":h='if(gt(a/($aspect)*$height,$width),2*trunc($width*($aspect)/a/2),$height)'"
  fit+=",pad=$width:$height:(ow-iw)/2:(oh-ih)/2,setsar=$aspect,format=yuv444p"
  ffmpeg_inputs=()
  ffmpeg_filter=""
  for ((i = 0; i < pictures; i++)); do
    seconds=$((transition + interval + transition))
    [ "$i" -eq $((pictures - 1)) ] && seconds=$((transition + interval))
    frames=$(awk -v s="$seconds" -v r="$rate" 'BEGIN { split(r, f, "/"); q = (f[2] == "" ? f[1] : f[1] / f[2]); n = s * q; printf "%d", (n == int(n) ? n : int(n) + 1) }')
    ffmpeg_inputs+=(-f image2 -framerate "$rate" -i "$work/${names[i]}")
    ffmpeg_filter+="[$i:v]$fit,loop=loop=$((frames - 1)):size=1:start=0"
    if [ "$i" -eq 0 ]; then
      ffmpeg_filter+=",fade=t=in:st=0:d=$transition[x0];"
    else
      ffmpeg_filter+="[c$i];[x$((i - 1))][c$i]xfade=transition=fade:duration=$transition:offset=$offset[x$i];"
    fi
    offset=$((offset + transition + interval))
  done
  ffmpeg_filter+="[x$((pictures - 1))]format=yuv420p[v]"
  ffmpeg_inputs+=(-i "$work/music.mp3")
}

build_ffmpeg_graph 720 480 8/9 30000/1001
ffmpeg_dvd=(ffmpeg -v error -y "${ffmpeg_inputs[@]}" -filter_complex "$ffmpeg_filter"
  -map "[v]" -map "$pictures:a" -target ntsc-dvd -c:a ac3 -b:a 224k -ar 48000 -ac 2
  "$work/ffmpeg.mpg")

hd=1
have_melt=0
command -v melt >/dev/null && have_melt=1
if [ -n "${SKIP_HD:-}" ]; then
  hd=0
elif ! "$cli" convert --help 2>/dev/null | grep -q hd1080; then
  echo "lumetta-cli does not know the output type hd1080 yet: the 1080p case is skipped."
  hd=0
fi
declare -A hd_size=([1080]=1920x1080 [720]=1280x720)
declare -A hd_cap=([1080]="20000k 25000k" [720]="10000k 14000k")
declare -A hd_profile=([1080]=atsc_1080p_30 [720]=atsc_720p_30)
declare -A ffmpeg_hd ffmpeg_hd_ref melt_hd melt_hd_ref
# The graph of one HD size; the encoder settings go after it.
ffmpeg_hd_command() { # lines output encoder-arguments...
  local lines=$1 output=$2
  shift 2
  build_ffmpeg_graph "${hd_size[$lines]%x*}" "$lines" 1 30
  printf '%q ' ffmpeg -v error -y "${ffmpeg_inputs[@]}" -filter_complex "$ffmpeg_filter" \
    -map "[v]" -map "$pictures:a" "$@" "$output"
}
# melt: a black clip mixed into the first picture (the fade from black), then each picture for
# its transition in, hold and transition out, consecutive clips mixed with a luma crossfade.
melt_command() { # lines output x264-arguments...
  local lines=$1 output=$2 i frames
  shift 2
  local args=(melt -quiet -profile "${hd_profile[$lines]}" colour:black out=$((transition * 30 - 1)))
  for ((i = 0; i < pictures; i++)); do
    frames=$(((transition + interval + transition) * 30))
    [ "$i" -eq $((pictures - 1)) ] && frames=$(((transition + interval) * 30))
    args+=("$work/${names[i]}" out=$((frames - 1)) -mix $((transition * 30)) -mixer luma)
  done
  args+=(-audio-track "$work/music.mp3" out=$((show_seconds * 30 - 1))
    -consumer "avformat:$output" real_time=-2 "$@" acodec=aac ab=192k ar=48000 channels=2)
  printf '%q ' "${args[@]}"
}
if [ "$hd" -eq 1 ]; then
  for lines in 1080 720; do
    read -r maxrate bufsize <<<"${hd_cap[$lines]}"
    ffmpeg_hd[$lines]=$(ffmpeg_hd_command "$lines" "$work/ffmpeg-hd$lines.mp4" -c:v libx264 \
      -preset "$hd_preset" -crf "$hd_crf" -profile:v high -pix_fmt yuv420p -g 60 -bf 3 \
      -maxrate "$maxrate" -bufsize "$bufsize" -c:a aac -b:a 192k -ar 48000 -ac 2 \
      -movflags +faststart)
    ffmpeg_hd_ref[$lines]=$(ffmpeg_hd_command "$lines" "$work/ffmpeg-hd$lines-ref.mp4" \
      -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -an)
    melt_hd[$lines]=$(melt_command "$lines" "$work/melt-hd$lines.mp4" vcodec=libx264 \
      preset="$hd_preset" crf="$hd_crf" vprofile=high g=60 bf=3 maxrate="$maxrate" \
      bufsize="$bufsize" movflags=+faststart)
    melt_hd_ref[$lines]=$(melt_command "$lines" "$work/melt-hd$lines-ref.mp4" vcodec=libx264 \
      preset=ultrafast qp=0)
  done
fi

# Runs a command under /usr/bin/time; appends "wall cpu peak-kB" to the case's list.
measure() { # case command...
  local name=$1
  shift
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1; then
    echo "bench/convert.sh: the $name case failed:" >&2
    tail -n 20 "$work/$name.log" >&2
    exit 1
  fi
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/$name.time" >>"$work/$name.runs"
}
median() { # case column (1 wall, 2 cpu, 3 peak kB)
  awk -v c="$2" '{ print $c }' "$work/$1.runs" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
duration() {
  ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1"
}

cases=(lumetta ffmpeg holds30)
[ -n "$before_cli" ] && cases+=(before)
if [ "$hd" -eq 1 ]; then
  cases+=(hd1080 hd1080-holds30 ffmpeg-hd1080)
  [ "$have_melt" -eq 1 ] && cases+=(melt-hd1080)
  cases+=(hd720 ffmpeg-hd720)
  [ "$have_melt" -eq 1 ] && cases+=(melt-hd720)
fi
for name in "${cases[@]}"; do
  rm -f "$work/$name.runs"
done
for ((round = 1; round <= rounds; round++)); do
  echo "Round $round of $rounds ..."
  measure lumetta "$cli" convert "$work/show.psp" -o "$work/lumetta.mpg" --type ntsc-dvd --profile
  measure ffmpeg "${ffmpeg_dvd[@]}"
  measure holds30 "$cli" convert "$work/show-holds30.psp" -o "$work/holds30.mpg" --type ntsc-dvd
  if [ -n "$before_cli" ]; then
    measure before "$before_cli" convert "$work/show.psp" -o "$work/before.mpg" --type ntsc-dvd
  fi
  if [ "$hd" -eq 1 ]; then
    for lines in 1080 720; do
      measure "hd$lines" "$cli" convert "$work/show.psp" -o "$work/lumetta-hd$lines.mp4" \
        --type "hd$lines" --fps 30
      measure "ffmpeg-hd$lines" bash -c "${ffmpeg_hd[$lines]}"
      if [ "$lines" = 1080 ]; then
        measure hd1080-holds30 "$cli" convert "$work/show-holds30.psp" \
          -o "$work/lumetta-hd1080-holds30.mp4" --type hd1080 --fps 30
      fi
      [ "$have_melt" -eq 1 ] && measure "melt-hd$lines" bash -c "${melt_hd[$lines]}"
    done
  fi
done

echo
echo "Show: $pictures photo-like pictures of 0.3 to 20 megapixels, ${transition} s crossfades," \
  "${interval} s holds, one MP3, NTSC DVD ($show_seconds s); holds30: the same with" \
  "${long_interval} s holds. Medians of $rounds alternating runs."
sed -n '/Time per stage/,$p' "$work/lumetta.log" | grep -v '^Conversion completed\|^Wrote' || true
declare -A outputs=([lumetta]=lumetta.mpg [ffmpeg]=ffmpeg.mpg [holds30]=holds30.mpg
  [before]=before.mpg [hd1080]=lumetta-hd1080.mp4 [ffmpeg-hd1080]=ffmpeg-hd1080.mp4
  [melt-hd1080]=melt-hd1080.mp4 [hd1080-holds30]=lumetta-hd1080-holds30.mp4 [hd720]=lumetta-hd720.mp4 [ffmpeg-hd720]=ffmpeg-hd720.mp4
  [melt-hd720]=melt-hd720.mp4)
printf '%-14s %9s %9s %11s %10s\n' case wall_s cpu_s peak_MB video_s
for name in "${cases[@]}"; do
  printf '%-14s %9.2f %9.2f %11.0f %10.2f\n' "$name" "$(median "$name" 1)" "$(median "$name" 2)" \
    "$(awk -v k="$(median "$name" 3)" 'BEGIN { print k / 1024 }')" "$(duration "$work/${outputs[$name]}")"
done
# Quality per byte of an HD file against the lossless render of its own frames: video bytes,
# mean PSNR and SSIM over all frames and over the worst tenth.
quality() { # file reference
  ffmpeg -v error -i "$1" -i "$2" -lavfi "[0:v]split[a][c];[1:v]split[b][d];[a][b]psnr=stats_file=$1.psnr;[c][d]ssim=stats_file=$1.ssim" -f null -
  local bytes mean
  bytes=$(ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$1" | awk '{ s += $1 } END { print s }')
  mean='{ v[NR] = $1; s += $1 } END { k = int(NR / 10); if (k < 1) k = 1; for (i = 1; i <= k; i++) w += v[i]; printf "%.3f %.3f", s / NR, w / k }'
  printf '%.2f %s %s %d\n' "$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')" \
    "$(grep -o 'psnr_avg:[0-9.a-z]*' "$1.psnr" | cut -d: -f2 | sed 's/inf/100/' | sort -g | awk "$mean")" \
    "$(grep -o 'All:[0-9.]*' "$1.ssim" | cut -d: -f2 | sort -g | awk "${mean//%.3f/%.4f}")" \
    "$(wc -l <"$1.psnr")"
}
if [ "$hd" -eq 1 ]; then
  for lines in 1080 720; do
    awk -v l="$(median "hd$lines" 1)" -v f="$(median "ffmpeg-hd$lines" 1)" \
      'BEGIN { printf "hd'"$lines"' ratio (ffmpeg time / lumetta time): %.2f\n", f / l }'
    [ "$have_melt" -eq 1 ] && awk -v l="$(median "hd$lines" 1)" -v f="$(median "melt-hd$lines" 1)" \
      'BEGIN { printf "hd'"$lines"' ratio (melt time / lumetta time): %.2f\n", f / l }'
  done
  awk -v s="$(median hd1080 1)" -v h="$(median hd1080-holds30 1)" \
    'BEGIN { printf "hd1080 holds ratio (30 s holds / 3 s holds): %.2f\n", h / s }'
  if [ "${QUALITY:-1}" -eq 1 ]; then
    echo "Quality per byte against a lossless render of each program's own frames:"
    printf '%-14s %9s %9s %12s %9s %12s %7s\n' case video_MB psnr_dB psnr_worst10 ssim ssim_worst10 frames
    for lines in 1080 720; do
      LUMETTA_LOSSLESS_H264=1 "$cli" convert "$work/show.psp" -o "$work/lumetta-hd$lines-ref.mp4" \
        --type "hd$lines" --fps 30 >/dev/null
      bash -c "${ffmpeg_hd_ref[$lines]}"
      [ "$have_melt" -eq 1 ] && bash -c "${melt_hd_ref[$lines]}"
      printf '%-14s %s\n' "hd$lines" "$(quality "$work/lumetta-hd$lines.mp4" "$work/lumetta-hd$lines-ref.mp4")"
      printf '%-14s %s\n' "ffmpeg-hd$lines" "$(quality "$work/ffmpeg-hd$lines.mp4" "$work/ffmpeg-hd$lines-ref.mp4")"
      [ "$have_melt" -eq 1 ] &&
        printf '%-14s %s\n' "melt-hd$lines" "$(quality "$work/melt-hd$lines.mp4" "$work/melt-hd$lines-ref.mp4")"
    done
  fi
fi
awk -v l="$(median lumetta 1)" -v f="$(median ffmpeg 1)" \
  'BEGIN { printf "ratio (ffmpeg time / lumetta time): %.2f\n", f / l }'
awk -v s="$(median lumetta 1)" -v h="$(median holds30 1)" \
  'BEGIN { printf "holds ratio (30 s holds / 3 s holds): %.2f\n", h / s }'
