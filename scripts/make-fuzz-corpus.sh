#!/usr/bin/env bash
# Makes the seed corpus of the fuzz targets: small pictures, music and project files of every
# kind the program reads, generated here with ImageMagick, ffmpeg and printf.
#
#   scripts/make-fuzz-corpus.sh OUT_DIR
#
# Writes OUT_DIR/<target>/ for each target (see fuzz/CMakeLists.txt). Existing files are
# replaced; nothing else in OUT_DIR is touched.
set -euo pipefail

out=${1:?usage: make-fuzz-corpus.sh OUT_DIR}
for tool in convert ffmpeg; do
  command -v "$tool" >/dev/null || { echo "make-fuzz-corpus.sh: $tool is missing" >&2; exit 1; }
done
# Pictures without a time of making: the corpus is the same bytes wherever it is made, so a fuzz
# run from a fixed seed tries the same inputs here as on CI.
export SOURCE_DATE_EPOCH=0

pictures=$out/picture_decoder
mkdir -p "$pictures" "$out/picture_info" "$out/conversion" "$out/audio_info" "$out/audio_feed" \
  "$out/project_file" "$out/caption_record" "$out/caption_overlay"

# --- pictures -------------------------------------------------------------------------------
picture() { # picture [FORMAT:]NAME ARGS... : a 24x16 gradient written with the given options
  local name=$1 target
  shift
  case $name in
    *:*) target=${name%%:*}:$pictures/${name#*:} ;;
    *) target=$pictures/$name ;;
  esac
  convert -size 24x16 gradient:orange-navy "$@" "$target"
}
picture baseline.jpg -quality 60
picture progressive.jpg -interlace Plane -quality 60
picture gray.jpg -colorspace Gray -quality 60
picture cmyk.jpg -colorspace CMYK -quality 60
picture subsampled.jpg -sampling-factor 2x2 -quality 60
# The baseline picture behind an EXIF block that says "rotate 90 degrees clockwise" (6).
{
  printf '\377\330\377\341\000\042Exif\000\000MM\000\052\000\000\000\010'
  printf '\000\001\001\022\000\003\000\000\000\001\000\006\000\000\000\000\000\000'
  tail -c +3 "$pictures/baseline.jpg"
} >"$pictures/oriented.jpg"
# A large, nearly flat JPEG: the one the decoder reduces while decoding.
convert -size 1600x1200 xc:teal -quality 5 "$pictures/large.jpg"

picture rgb.png
picture deep.png -depth 16
picture PNG8:palette-8.png -colors 8
convert -size 24x16 xc:none -fill red -draw "circle 12,8 12,3" "$pictures/alpha.png"
picture interlaced.png -interlace PNG

picture BMP3:bilevel-1.bmp -type Bilevel
picture BMP3:sixteen-4.bmp -colors 16 -type Palette
picture BMP3:palette-8.bmp -type Palette
picture BMP3:truecolor-24.bmp -type TrueColor
convert -size 24x16 xc:none -fill blue -draw "rectangle 2,2 20,12" BMP:"$pictures/alpha-32.bmp"

picture still.gif
picture interlaced.gif -interlace GIF
convert -delay 10 -size 24x16 xc:red xc:green "$pictures/animated.gif"

picture plain.tif -compress None
picture lzw.tif -compress LZW
convert -size 24x16 xc:red xc:blue -compress None "$pictures/pages.tif"

picture bilevel.pcx -type Bilevel
picture palette.pcx -type Palette
picture truecolor.pcx -type TrueColor

cp "$pictures"/* "$out/picture_info/"
# Converting is slow: a few small pictures of different kinds are enough for its seeds.
cp "$pictures"/{baseline.jpg,oriented.jpg,palette-8.png,palette-8.bmp,still.gif,plain.tif,palette.pcx} \
  "$out/conversion/"

# --- music ----------------------------------------------------------------------------------
sound() { # sound NAME ARGS... : a short tone encoded with the given options
  local name=$1
  shift
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.2 "$@" "$out/audio_info/$name"
}
sound mono8.wav -ac 1 -ar 8000 -c:a pcm_u8
sound stereo16.wav -ac 2 -ar 22050 -c:a pcm_s16le
sound cbr.mp3 -ac 1 -ar 22050 -b:a 32k -write_xing 0
sound vbr.mp3 -ac 1 -ar 22050 -q:a 9
sound tagged.mp3 -ac 1 -ar 22050 -b:a 32k -metadata title=Seed -id3v2_version 3
sound layer2.mp2 -ac 1 -ar 22050 -b:a 32k
sound tone.flac -ac 1 -ar 8000
printf 'RIFF\044\000\000\000WAVEfmt ' >"$out/audio_info/truncated.wav"
: >"$out/audio_info/empty"
# The conversion decodes the same kinds of music.
cp "$out/audio_info"/* "$out/audio_feed/"

# --- project files --------------------------------------------------------------------------
project() { # project NAME FORMAT... : printf's output as a project file
  local name=$1
  shift
  # shellcheck disable=SC2059
  printf "$@" >"$out/project_file/$name"
}
record='0|0|18|12632256|0|0|1|1|4194368|1|%s|0|0|Arial||'
project empty.psp '0|\r\n0\r\n'
project one.psp "1|\r\na.png\r\n12|2*5!\r\n1\r\nmusic.wav\r\n$record\r\n" 'Caption'
project two.psp "2|b.jpg\r\na.png\r\n0|3*3!\r\nb.jpg\r\n154|0*1!\r\n0\r\n$record\r\n$record\r\n" '' 'x'
project old-style.psp '1|\r\na.png\r\n7\r\n'
project lf-only.psp "1|\n./a.png\n1|1*1!\n1\nmusic.wav\n$record\n" 'lf'
project missing.psp "2|\r\nnone.png\r\n0|3*3!\r\na.png\r\n0|3*3!\r\n1\r\nnone.wav\r\n$record\r\n$record\r\n" '' ''
project counts.psp '9|\r\na.png\r\n-1|99999999999*-3!\r\n2147483647\r\n'
project bom.psp "\357\273\277""1|\r\n..\\\\%s\\\\a.png\r\n0|3*3!\r\n0\r\n$record\r\n" "$(basename "$out")" ''

# --- caption records ------------------------------------------------------------------------
caption() { # caption NAME TEXT
  printf '%s' "$2" >"$out/caption_record/$1"
}
caption default '0|0|18|12632256|0|0|1|1|4194368|1||0|0|Arial||'
caption text '0|0|24|255|0|0|2|2|0|1|Hello there|0|0|DejaVu Sans||'
caption charset '128|0|18|12632256|0|0|-1|-1|4194368|1|日本語|0|0|MS Gothic||'
caption short '0|0|18|12632256|0|0|1|1|4194368|1'
caption bad-number '0|0|x18|12632256|0|0|1|1|4194368|1|a|0|0|Arial||'
caption huge '999999999999|0|18|4294967295|0|0|2147483647|-2147483648|4294967296|1|a|0|0|Arial||'
# The overlay draws what parses: the same records, and a few of its own sizes and faces.
cp "$out/caption_record"/* "$out/caption_overlay/"
caption() { printf '%s' "$2" >"$out/caption_overlay/$1"; }
caption large '0|0|400|65535|0|0|-30|40|16711680|1|Big and low|0|0|Liberation Serif||'
caption greek '161|0|12|255|0|0|0|0|0|1|Καλημέρα|0|0|No Such Face||'
