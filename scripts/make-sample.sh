#!/usr/bin/env bash
# Makes the bundled sample show in data/sample/: eight generated pictures of mixed sizes and
# orientations (JPEG and one PNG), a 30-second tune as MP3 and sample.psp, which names the
# files relative to its own folder so that it works from any clone. Everything comes from
# FFmpeg's built-in generators with fixed seeds, so running it again gives the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
out=data/sample
mkdir -p "$out"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# One still frame of a generator (filters on one thread, for identical output), with no encoder or time stamps in the file.
picture() { # name source filter...
    local name=$1 source=$2 filter=$3
    ff -filter_threads 1 -f lavfi -i "$source" -vf "$filter" -frames:v 1 -map_metadata -1 \
        -fflags +bitexact -flags:v +bitexact -q:v 5 "$out/$name"
}

picture p01-mandelbrot.jpg "mandelbrot=size=1024x768:start_scale=2.5:end_scale=2.5:rate=1" "format=yuvj420p"
picture p02-portrait-gradient.jpg "color=c=black:size=600x900:rate=1" \
    "format=rgb24,geq=r='255*Y/H':g='128+100*sin(X/45+Y/90)':b='255*(1-Y/H)',format=yuvj420p"
picture p03-test-card.jpg "testsrc2=size=1280x720:rate=1" "format=yuvj444p"
picture p04-portrait-cells.jpg "cellauto=rule=30:size=120x200:seed=11:rate=1" \
    "scale=480:800:flags=neighbor,format=yuvj420p"
picture p05-colour-bars.png "smptehdbars=size=720x576:rate=1" "format=rgb24"
picture p06-life.jpg "life=size=200x150:seed=5:mold=10:life_color=#ffcc33:death_color=#223355:rate=25" \
    "trim=start_frame=60,scale=800:600:flags=neighbor,format=yuvj420p"
picture p07-portrait-mandelbrot.jpg \
    "mandelbrot=size=768x1024:start_x=-0.743643887:start_y=0.131825904:start_scale=0.02:end_scale=0.02:rate=1" \
    "format=yuvj420p"
picture p08-square-rings.jpg "color=c=black:size=640x640:rate=1" \
    "format=gray,geq=lum='128+127*cos(hypot(X-W/2,Y-H/2)/12)'"

# A tune of 60 half-second notes on a pentatonic line over a bass that changes every two
# seconds; each note swells and fades, so the changes do not click.
note='st(0,floor(t*2));st(1,mod(ld(0),8));st(2,if(eq(ld(1),0),0,if(eq(ld(1),1),2,if(eq(ld(1),2),4,if(eq(ld(1),3),7,if(eq(ld(1),4),9,if(eq(ld(1),5),12,if(eq(ld(1),6),9,7))))))))'
bass='st(3,mod(floor(t/2),4));st(4,if(eq(ld(3),0),0,if(eq(ld(3),1),5,if(eq(ld(3),2),7,3))))'
envelope='sin(PI*mod(t,0.5)/0.5)'
tune="$note;$bass;0.35*$envelope*sin(2*PI*440*pow(2,ld(2)/12)*t)+0.25*sin(2*PI*110*pow(2,ld(4)/12)*t)"
ff -f lavfi -i "aevalsrc=exprs='${tune}':sample_rate=44100:duration=30" -ac 2 \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    -c:a libmp3lame -q:a 4 "$out/tune.mp3"

# The project: pictures with a mix of styles, times and captions, then the tune.
record() { printf '0|0|18|12632256|0|0|1|1|4194368|1|%s|0|0|Arial||' "$1"; }
{
    printf '8|\r\n'
    printf '%s\r\n%s\r\n' \
        p01-mandelbrot.jpg '0|1*3!' \
        p02-portrait-gradient.jpg '1|2*2!' \
        p03-test-card.jpg '12|2*2!' \
        p04-portrait-cells.jpg '37|2*2!' \
        p05-colour-bars.png '58|2*2!' \
        p06-life.jpg '99|2*2!' \
        p07-portrait-mandelbrot.jpg '121|2*2!' \
        p08-square-rings.jpg '151|2*3!'
    printf '1\r\ntune.mp3\r\n'
    printf '%s\r\n' "$(record 'Lumetta sample show')" "$(record '')" "$(record 'Test card')" \
        "$(record '')" "$(record 'Colour bars')" "$(record '')" "$(record 'Deep zoom')" \
        "$(record 'The end')"
} > "$out/sample.psp"

echo "Made $out:"
ls -l "$out"
