#!/usr/bin/env bash
# Makes data/nosound.mp3, the silent soundtrack of the "No Sound" command: five seconds of
# digital silence, 44.1 kHz stereo, as a constant-bit-rate MP3 without tags, so running it
# again gives the same file.
set -euo pipefail
cd "$(dirname "$0")/.."
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "anullsrc=sample_rate=44100:channel_layout=stereo" -t 5 \
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    -c:a libmp3lame -b:a 32k data/nosound.mp3
ls -l data/nosound.mp3
