#!/usr/bin/env bash
# Makes the benchmark images into the folder given (default: bench-set in
# the current folder). Every image comes from a fixed seed, so two runs make
# the same files. Needs ImageMagick's convert and gifsicle.
#
#   full-1920x1080x20.gif     20 full frames of photo-like content
#   placed-1280x720x60.gif    60 frames, optimised by gifsicle -O3: placed
#                             rectangles with transparency over the first
#   photo-4000x3000.gif       one photo-like image
#   photo-4000x3000-i.gif     the same, interlaced
#   small-320x240x1500.gif    1500 full frames of a small animation
set -euo pipefail
out=${1:-bench-set}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fractal noise, softened, in 256 colours with error diffusion: what a
# photo looks like after conversion to GIF.
plasma() {  # seed size output
  convert -seed "$1" -size "$2" plasma:fractal -blur 0x2 -colors 256 "$3"
}

if [ ! -s "$out/full-1920x1080x20.gif" ]; then
  plasma 11 2400x1400 "$work/base.png"
  frames=()
  for i in $(seq 0 19); do
    frames+=( "(" -clone 0 -crop "1920x1080+$((i * 24))+$((i * 16))" +repage ")" )
  done
  convert "$work/base.png" "${frames[@]}" -delete 0 -set delay 4 -loop 0 \
    +dither -colors 256 "$out/full-1920x1080x20.gif"
fi

if [ ! -s "$out/placed-1280x720x60.gif" ]; then
  plasma 23 1280x720 "$work/back.png"
  frames=()
  for i in $(seq 0 59); do
    x=$((100 + i * 16)); y=$((120 + (i * 37) % 400))
    frames+=( "(" -clone 0 -fill "rgb($((i * 4)),120,$((255 - i * 4)))" \
      -draw "circle $x,$y $((x + 70)),$y" -fill white -draw "rectangle $((1200 - i * 18)),40 $((1260 - i * 18)),100" ")" )
  done
  convert "$work/back.png" "${frames[@]}" -delete 0 -set delay 4 -loop 0 \
    +dither -remap "$work/back.png" "$work/placed-full.gif"
  gifsicle -O3 "$work/placed-full.gif" -o "$out/placed-1280x720x60.gif"
fi

if [ ! -s "$out/photo-4000x3000.gif" ]; then
  plasma 37 4000x3000 "$out/photo-4000x3000.gif"
fi
if [ ! -s "$out/photo-4000x3000-i.gif" ]; then
  gifsicle --interlace "$out/photo-4000x3000.gif" -o "$out/photo-4000x3000-i.gif"
fi

if [ ! -s "$out/small-320x240x1500.gif" ]; then
  plasma 41 640x480 "$work/small.png"
  frames=()
  for i in $(seq 0 1499); do
    frames+=( "(" -clone 0 -roll "+$(((i * 3) % 640))+$(((i * 2) % 480))" -crop 320x240+0+0 +repage ")" )
  done
  convert "$work/small.png" "${frames[@]}" -delete 0 -set delay 2 -loop 0 \
    +dither -remap "$work/small.png" "$out/small-320x240x1500.gif"
fi

ls -l "$out"
