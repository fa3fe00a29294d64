#!/usr/bin/env bash
# Makes a collection of odd and broken inputs in OUTDIR: pictures, music and project files of the
# kinds users' cameras, phones and old disks hold, plus a few that are no files at all (a named
# pipe, a link to /dev/zero). Everything is made here with ImageMagick, ffmpeg and printf.
#
#   scripts/make-bad-inputs.sh OUTDIR
#
# OUTDIR/pictures  every valid picture shows the same 64 x 48 pattern upright: red top left,
#                  green top right, blue bottom left, white bottom right (mono-* files: white top
#                  left, the rest black; alpha.png: transparent top left)
# OUTDIR/music     music files (five-hours.wav is sparse: it takes no space on disk)
# OUTDIR/projects  project files, with a.png and b.png beside them
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
out=$1
pictures=$out/pictures
music=$out/music
projects=$out/projects
work=$out/work
mkdir -p "$pictures" "$music" "$projects" "$work"

im() { convert "$@"; }
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Writes the 2-byte or 4-byte little-endian number $1 (the byte is made a printf escape).
# shellcheck disable=SC2059
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# --- pictures -------------------------------------------------------------------------------

base=$work/base.png
im -size 32x24 xc:red -size 32x24 xc:lime +append \
    \( -size 32x24 xc:blue -size 32x24 xc:white +append \) -append "$base"
mono=$work/mono.png
im -size 64x48 xc:black -fill white -draw 'rectangle 0,0 31,23' "$mono"

: >"$pictures/empty.jpg"
echo "Dear diary, today I took no picture at all." >"$pictures/notes.jpg"

im -size 320x240 gradient:red-blue -quality 90 "$work/whole.jpg"
head -c $(($(stat -c %s "$work/whole.jpg") / 2)) "$work/whole.jpg" >"$pictures/truncated.jpg"

# A small JPEG whose frame header claims 60000 x 60000 pixels.
im "$base" -strip "$pictures/claims-60000.jpg"
sof=$(LC_ALL=C grep -obUaP '\xff\xc0' "$pictures/claims-60000.jpg" | head -n 1 | cut -d: -f1)
printf '\xea\x60\xea\x60' | dd of="$pictures/claims-60000.jpg" bs=1 seek=$((sof + 5)) \
    conv=notrunc status=none

im "$base" -strip -colorspace CMYK -quality 95 "$pictures/cmyk.jpg"
im "$base" -strip -interlace JPEG -quality 95 "$pictures/progressive.jpg"

# EXIF orientations: each file stores the pattern turned so that the orientation tag turns it
# upright again.
stored=(none none -flop "-rotate 180" -flip -transpose "-rotate 270" -transverse "-rotate 90")
for orientation in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2086 # the turn is two words for some orientations
    if [ "$orientation" -eq 1 ]; then
        im "$base" -strip -quality 95 "$work/stored.jpg"
    else
        im "$base" ${stored[$orientation]} -strip -quality 95 "$work/stored.jpg"
    fi
    {
        printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08'
        printf '\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00'
        # shellcheck disable=SC2059 # the value byte as a printf escape
        printf "\\x$(printf %02x "$orientation")"
        printf '\x00\x00\x00\x00\x00\x00'
        tail -c +3 "$work/stored.jpg"
    } >"$pictures/exif-$orientation.jpg"
done

im "$base" -depth 16 "png48:$pictures/deep-16bit.png"
im "$base" \( -size 64x48 xc:white -fill black -draw 'rectangle 0,0 31,23' \) -alpha off \
    -compose CopyOpacity -composite "png32:$pictures/alpha.png"
im "$base" -interlace PNG "png24:$pictures/interlaced.png"
# A PNG cut in its picture data: libpng stops half way.
im -size 64x48 plasma:red-blue -seed 7 "png24:$work/noise.png"
head -c $(($(stat -c %s "$work/noise.png") / 2)) "$work/noise.png" >"$pictures/truncated.png"
im "$base" -interlace GIF "$pictures/interlaced.gif"
im -delay 50 "$base" \( "$base" -negate \) -loop 0 "$pictures/animated.gif"
im "$base" \( "$base" -negate \) -compress lzw "$pictures/multipage.tif"

ff -i "$mono" -pix_fmt monob "$pictures/mono-1bit.bmp"
im "$base" -type Palette "BMP3:$pictures/4bit.bmp"
ff -i "$base" -pix_fmt pal8 "$pictures/8bit.bmp"
ff -i "$base" -pix_fmt bgra "$pictures/32bit.bmp"
ff -i "$mono" -pix_fmt monob "$pictures/mono-1bit.pcx"
ff -i "$base" -pix_fmt pal8 "$pictures/8bit.pcx"

# A GIF and a PCX whose headers claim some hundred million pixels.
cp "$pictures/interlaced.gif" "$pictures/claims-16000.gif"
printf '\x80\x3e\x80\x3e' | dd of="$pictures/claims-16000.gif" bs=1 seek=6 conv=notrunc status=none
cp "$pictures/8bit.pcx" "$pictures/claims-65000.pcx"
printf '\xe7\xfd\x9f\x0f' | dd of="$pictures/claims-65000.pcx" bs=1 seek=8 conv=notrunc status=none

# A grey TIFF whose one strip of 3072 bytes should start at byte 200 of a 300-byte file: the
# header reads well, libtiff fails on the pixels.
tiff_entry() { le16 "$1"; le16 "$2"; le32 1; if [ "$2" = 3 ]; then le16 "$3"; le16 0; else le32 "$3"; fi; }
{
    printf 'II*\x00'; le32 8; le16 9
    tiff_entry 256 3 64   # width
    tiff_entry 257 3 48   # height
    tiff_entry 258 3 8    # bits per sample
    tiff_entry 259 3 1    # no compression
    tiff_entry 262 3 1    # black is zero
    tiff_entry 273 4 200  # strip offset
    tiff_entry 277 3 1    # samples per pixel
    tiff_entry 278 3 48   # rows per strip
    tiff_entry 279 4 3072 # strip bytes
    le32 0
    head -c 178 /dev/zero
} >"$pictures/short-strip.tif"

im "$base" -quality 95 "$pictures/odd name 'single' \"double\" Ünïcødé | bar.jpg"

mkfifo "$pictures/pipe.jpg"
ln -s /dev/zero "$pictures/zero.jpg"

# Formats the program does not list, the first one a drawing that names the pipe above: a reader
# for it would open the pipe and wait for a writer.
cat >"$pictures/names-a-pipe.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="48">
<image xlink:href="pipe.jpg" width="64" height="48"/>
<image xlink:href="file://$(realpath "$pictures")/pipe.jpg" width="64" height="48"/>
</svg>
SVG
im "$base" "webp:$pictures/webp-named.jpg"

# --- music ----------------------------------------------------------------------------------

ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=4" -ac 2 -b:a 128k \
    "$work/tone.mp3"
head -c $(($(stat -c %s "$work/tone.mp3") / 2)) "$work/tone.mp3" >"$music/truncated.mp3"

# A big ID3 tag: a large front cover and a few text frames ahead of two seconds of sound.
ff -f lavfi -i "testsrc2=size=1600x1600" -frames:v 1 -q:v 2 "$work/cover.jpg"
ff -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=2" -i "$work/cover.jpg" \
    -map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3 \
    -metadata title="A title" -metadata artist="Someone" \
    -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" \
    "$music/id3-cover.mp3"

# A WAV file as some programs write it while recording: a wrong RIFF size, a LIST chunk before
# the format, and a data chunk whose size says "unknown".
ff -f lavfi -i "sine=frequency=550:sample_rate=22050:duration=2" -ac 2 -f s16le -c:a pcm_s16le \
    "$work/tone.raw"
{
    printf 'RIFF'
    le32 0
    printf 'WAVELIST'
    le32 12
    printf 'INFOISFT'
    le32 0
    printf 'fmt '
    le32 16
    le16 1         # PCM
    le16 2         # stereo
    le32 22050     # samples per second
    le32 88200     # bytes per second
    le16 4         # block size
    le16 16        # bits per sample
    printf 'data\xff\xff\xff\xff'
    cat "$work/tone.raw"
} >"$music/odd-header.wav"

ff -f lavfi -i "sine=frequency=660:sample_rate=8000:duration=2" -ac 1 -c:a pcm_u8 \
    "$music/u8-mono-8k.wav"

: >"$music/empty.mp3"

# Five hours of 16-bit mono silence at 8 kHz: a header and a sparse file of zeros.
silentBytes=$((5 * 3600 * 8000 * 2))
{
    printf 'RIFF'
    le32 $((36 + silentBytes))
    printf 'WAVEfmt '
    le32 16
    le16 1
    le16 1
    le32 8000
    le32 16000
    le16 2
    le16 16
    printf 'data'
    le32 "$silentBytes"
} >"$music/five-hours.wav"
truncate -s $((44 + silentBytes)) "$music/five-hours.wav"

mkfifo "$music/pipe.mp3"

# --- project files --------------------------------------------------------------------------

im -size 40x30 xc:orange "$projects/a.png"
im -size 40x30 xc:purple "$projects/b.png"

# Lines joined by CRLF (or the line end in $lineEnd).
lines() {
    local line
    for line in "$@"; do
        printf '%s%s' "$line" "${lineEnd:-$'\r\n'}"
    done
}
whole=("2|" "a.png" "1|0*1!" "b.png" "2|1*1!" "1" "../music/u8-mono-8k.wav" "" "")
lines "${whole[@]}" >"$projects/whole.psp"
for ((count = 0; count < ${#whole[@]}; ++count)); do
    lines "${whole[@]:0:count}" >"$projects/cut-after-$count-lines.psp"
done
head -c 12 "$projects/whole.psp" >"$projects/cut-mid-line.psp"
lineEnd=$'\r' lines "${whole[@]}" >"$projects/cr-only.psp"
lineEnd=$'\n' lines "${whole[@]}" >"$projects/lf-only.psp"
iconv -f UTF-8 -t UTF-16 "$projects/whole.psp" >"$projects/utf16.psp"

lines "1000000|" "a.png" "0|0*1!" >"$projects/picture-count-too-large.psp"
lines "1|" "a.png" "0|0*1!" "2000000000" "../music/u8-mono-8k.wav" \
    >"$projects/music-count-too-large.psp"
lines "2|" "a.png" "-7|-1*99999999999999!" "b.png" "2147483647|2147483647*-2147483648!" "-3" \
    >"$projects/odd-numbers.psp"
lines "-5|" >"$projects/negative-count.psp"
lines "99999999999999999999|a.png" >"$projects/huge-count.psp"

tail -c 2000 "$work/cover.jpg" >"$projects/garbage.psp"

# A first frame in a format the program does not list, naming a pipe.
lines "1|../pictures/names-a-pipe.svg" "a.png" "0|0*1!" "1" "../music/u8-mono-8k.wav" \
    >"$projects/svg-first-frame.psp"

mkfifo "$projects/pipe.psp"
ln -s /dev/zero "$projects/zero.psp"

rm -rf "$work"
