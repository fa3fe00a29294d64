#!/usr/bin/env bash
# A show of many small pictures: how long the desktop program takes to open it, whether it stays
# responsive while the thumbnails are made, whether saving and reopening gives the same file byte
# for byte, and the peak memory of converting a short and a long show (it should not grow with the
# number of pictures).
#
# Usage: bench/large_show.sh [BUILD_DIR] [PICTURES]   (default build/default and 2000; the
#        targets lumetta-cli and bench_open_show must be built)
#        SKIP_LONG_CONVERT=1 leaves out converting the long show (a few minutes on a busy machine).
#
# Each picture is a 160x120 JPEG; the converted shows go to NTSC VCD with a 5-second soundtrack.
#
# Figures on a 2-core machine shared with other builds (load average 13 to 17, so times are
# inflated), `bench/large_show.sh build/default 2000`; "before" is the list model that walked the
# whole list for every finished thumbnail, "after" the one that looks the rows up, run side by
# side three times:
#   open_ms        before 200 246 388       after 408 265 202     (2000 pictures; limit 2000)
#   stall_max_ms   before 64 61 46          after 70 54 41
#   thumbnails_s   before 5.4 5.3 5.3       after 5.3 5.3 5.3     (paced by the scrolling)
#   save_reopen    identical
#   convert peak memory, 200 pictures:  56588 kB (0:25.8 wall)
#   convert peak memory, 2000 pictures: 57996 kB (2:47.8 wall)
# With BENCH_WINDOW_SIZE=4000x4000 (about a thousand thumbnails in view at once, run by hand:
# `BENCH_WINDOW_SIZE=4000x4000 build/default/bin/bench_open_show .../window.psp`):
#   open_ms        before 1956 1689 1358    after 1955 1773 1855
#   stall_max_ms   before 1110 856 690      after 694 583 1036
# there the painting of the 16-megapixel window dominates both, and the two do not differ beyond
# the noise of the machine.
# The conversion decodes one picture ahead of the one on screen, so its memory does not grow with
# the show; the 1.4 MB between the two is the list of 2000 pictures itself.
set -euo pipefail

build_dir=${1:-build/default}
pictures=${2:-2000}
short_pictures=$((pictures / 10))
cli="$build_dir/bin/lumetta-cli"
opener="$build_dir/bin/bench_open_show"
[ -x "$opener" ] || opener="$build_dir/bench/bench_open_show"
for program in "$cli" "$opener"; do
  if [ ! -x "$program" ]; then
    echo "bench/large_show.sh: $program not found; build lumetta-cli and bench_open_show first" >&2
    exit 1
  fi
done
for tool in ffmpeg /usr/bin/time cmp; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/large_show.sh: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done

work="$(realpath -m "$build_dir/bench-large-show")"
mkdir -p "$work"
if [ ! -f "$work/p$(printf %05d "$pictures").jpg" ]; then
  echo "Making $pictures pictures in $work ..."
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=160x120:r=25" -frames:v "$pictures" \
    -start_number 1 -q:v 5 "$work/p%05d.jpg"
fi
if [ ! -f "$work/music.mp3" ]; then
  ffmpeg -v error -y -f lavfi -i "sine=f=440:d=5" -ac 2 -ar 44100 -b:a 128k "$work/music.mp3"
fi

# A project file as the program writes it (CR LF line ends, default caption records).
write_project() { # count file times
  local count=$1 file=$2 times=$3 i
  {
    printf '%s|\r\n' "$count"
    for ((i = 1; i <= count; i++)); do
      printf '%s/p%05d.jpg\r\n118|%s!\r\n' "$work" "$i" "$times"
    done
    printf '1\r\n%s\r\n' "$work/music.mp3"
    for ((i = 1; i <= count; i++)); do
      printf '0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||\r\n'
    done
  } >"$file"
}
# The window shows the last picture on opening, and its transition edit brings a 0-second
# transition up to its minimum of 1 (a change the next save writes), so the show opened in the
# window has 1-second transitions and no interval. The converted shows have cuts held 1 second:
# one picture decoded per second of video.
write_project "$pictures" "$work/window.psp" '1*0'
write_project "$pictures" "$work/long.psp" '0*1'
write_project "$short_pictures" "$work/short.psp" '0*1'

echo "== Opening $pictures pictures in the window (offscreen), then saving"
rm -f "$work/saved.psp" "$work/saved-again.psp"
"$opener" "$work/window.psp" "$work/saved.psp"
echo "== Reopening the saved file and saving it again"
"$opener" "$work/saved.psp" "$work/saved-again.psp" >/dev/null
if cmp -s "$work/window.psp" "$work/saved.psp" && cmp -s "$work/saved.psp" "$work/saved-again.psp"; then
  echo "save_reopen identical"
else
  echo "save_reopen DIFFERENT"
  cmp "$work/window.psp" "$work/saved.psp" || true
  cmp "$work/saved.psp" "$work/saved-again.psp" || true
fi

convert() { # project pictures
  local log="$work/time-$2.txt"
  /usr/bin/time -v "$cli" convert "$1" -o "$work/out-$2.mpg" --type ntsc-vcd >/dev/null 2>"$log" || {
    tail -n 30 "$log" >&2
    return 1
  }
  local rss seconds
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
  echo "convert_$2_pictures peak_rss_kb $rss wall $seconds"
}
echo "== Converting to NTSC VCD"
convert "$work/short.psp" "$short_pictures"
if [ -z "${SKIP_LONG_CONVERT:-}" ]; then
  convert "$work/long.psp" "$pictures"
fi
