#!/usr/bin/env bash
# Makes the benchmark images into the folder given (default: bench-set in
# the current folder). Every image comes from a fixed seed, so two runs make
# the same files. Needs ImageMagick's convert and gifsicle.
#
#   full-1280x720x30.gif      30 full frames of photo-like content
#   full-1920x1080x20.gif     20 full frames of photo-like content
#   placed-1280x720x60.gif    60 frames, optimised by gifsicle -O3: placed
#                             rectangles with transparency over the first
#   placed-472x298x380.gif    380 frames, gifsicle -O3: small moving shapes
#   photo-1165x859.gif        one photo-like image
#   photo-4000x3000.gif       one photo-like image
#   photo-4000x3000-i.gif     the same, interlaced
#   photo-3000x2000-i.gif     another, interlaced
#   interlaced-36x28.gif      a small interlaced image
#   small-320x240x1500.gif    1500 full frames of a small animation
#   scale-NNNN.gif            NNNN x NNNN crops of one photo, 256 to 4096:
#                             the cost per pixel against the size (the
#                             larger crops hold more detail: 0.28 bytes of
#                             data per pixel at 256, 0.61 at 4096)
#   flat/even-NNNN.gif        NNNN x NNNN crops of blurred noise, 256 to
#                             4096, whose detail is the same everywhere:
#                             0.45-0.47 bytes of data per pixel at every
#                             size, so that only the size changes
#   small/*.gif               the small class, images below 100000 pixels
#                             where the open and each frame's fixed costs
#                             count: thumbnails, stickers, emoji (below),
#                             and Wuffs's own small test images when
#                             PELKIN_WUFFS_TEST_DATA names a folder holding
#                             them (Wuffs's test/data; they are not part of
#                             this repository):
#     emoji-16x16x8.gif       8 full frames of 16x16
#     emoji-72x72x12.gif      12 full frames of 72x72
#     sticker-64x64x20.gif    20 frames, gifsicle -O3 over a transparent
#                             background: placed frames with transparency
#     sticker-128x128x30.gif  the same at 128x128, 30 frames
#     sticker-200x200x50.gif  the same at 200x200, 50 frames
#     icon-48x48.gif          one image
#     thumb-200x150.gif       one photo-like image
#     (from Wuffs) hat, bricks-dither, bricks-gray, bricks-nodither,
#     muybridge, hippopotamus.regular, hippopotamus.interlaced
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

# A camera pan: `count` frames of size WxH cropped from one larger plasma,
# each moved by (dx, dy) from the one before.
pan() {  # seed plasma-size frame-size count dx dy output
  [ -s "$7" ] && return
  plasma "$1" "$2" "$work/pan.png"
  local frames=() i
  for i in $(seq 0 $(($4 - 1))); do
    frames+=( "(" -clone 0 -crop "$3+$((i * $5))+$((i * $6))" +repage ")" )
  done
  convert "$work/pan.png" "${frames[@]}" -delete 0 -set delay 4 -loop 0 +dither -colors 256 "$7"
}
pan 11 2400x1400 1920x1080 20 24 16 "$out/full-1920x1080x20.gif"
pan 13 1600x900 1280x720 30 10 6 "$out/full-1280x720x30.gif"

if [ ! -s "$out/placed-472x298x380.gif" ]; then
  plasma 29 472x298 "$work/back472.png"
  frames=()
  for i in $(seq 0 379); do
    x=$((20 + (i * 7) % 430)); y=$((20 + (i * 5) % 260))
    frames+=( "(" -clone 0 -fill "rgb($(((i * 3) % 256)),80,160)" -draw "circle $x,$y $((x + 18)),$y" ")" )
  done
  convert "$work/back472.png" "${frames[@]}" -delete 0 -set delay 3 -loop 0 \
    +dither -remap "$work/back472.png" "$work/placed472-full.gif"
  gifsicle -O3 "$work/placed472-full.gif" -o "$out/placed-472x298x380.gif"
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

if [ ! -s "$out/photo-1165x859.gif" ]; then
  plasma 43 1165x859 "$out/photo-1165x859.gif"
fi
if [ ! -s "$out/photo-3000x2000-i.gif" ]; then
  plasma 47 3000x2000 "$work/photo3000.gif"
  gifsicle --interlace "$work/photo3000.gif" -o "$out/photo-3000x2000-i.gif"
fi
if [ ! -s "$out/interlaced-36x28.gif" ]; then
  plasma 53 36x28 "$work/small36.gif"
  gifsicle --interlace "$work/small36.gif" -o "$out/interlaced-36x28.gif"
fi
if [ ! -s "$out/scale-4096.gif" ]; then
  plasma 59 4096x4096 "$work/scale.png"
  for n in 256 512 1024 2048 4096; do
    convert "$work/scale.png" -crop "${n}x${n}+0+0" +repage +dither -colors 256 \
      "$out/scale-$(printf %04d "$n").gif"
  done
fi

mkdir -p "$out/flat"
if [ ! -s "$out/flat/even-4096.gif" ]; then
  convert -seed 61 -size 4096x4096 xc:gray +noise Random -blur 0x3 -colorspace sRGB "$work/even.png"
  for n in 256 512 1024 2048 4096; do
    convert "$work/even.png" -crop "${n}x${n}+0+0" +repage +dither -colors 256 \
      "$out/flat/even-$(printf %04d "$n").gif"
  done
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

mkdir -p "$out/small"
small() {  # seed size frames output: full frames of a panned plasma
  [ -s "$4" ] && return
  local w=${2%x*} h=${2#*x} frames=() i
  plasma "$1" "$((w * 2))x$((h * 2))" "$work/small.png"
  for i in $(seq 0 $(($3 - 1))); do
    frames+=( "(" -clone 0 -roll "+$((i * w / $3))+$((i * h / $3))" -crop "$2+0+0" +repage ")" )
  done
  convert "$work/small.png" "${frames[@]}" -delete 0 -set delay 5 -loop 0 \
    +dither -remap "$work/small.png" "$4"
}
small 71 16x16 8 "$out/small/emoji-16x16x8.gif"
small 73 72x72 12 "$out/small/emoji-72x72x12.gif"

# A sticker: a shape that moves and changes colour over a transparent
# background, optimised as a sticker maker would (placed frames, each with
# a transparent index).
sticker() {  # size frames output
  [ -s "$3" ] && return
  local n=${1%x*} frames=() i x y r
  r=$((n / 5))
  for i in $(seq 0 $(($2 - 1))); do
    x=$((r + (i * 7 * n / 64) % (n - 2 * r))); y=$((r + (i * 5 * n / 64) % (n - 2 * r)))
    frames+=( "(" -size "$1" xc:none -fill "rgb($(((i * 9) % 256)),90,$((255 - (i * 5) % 256)))" \
      -draw "circle $x,$y $((x + r)),$y" -fill "rgb(250,210,40)" \
      -draw "rectangle $((n / 2 - 4)),$((n / 2 - 4)) $((n / 2 + 4)),$((n / 2 + 4))" ")" )
  done
  convert -dispose none "${frames[@]}" -set delay 4 -loop 0 "$work/sticker.gif"
  gifsicle -O3 "$work/sticker.gif" -o "$3"
}
sticker 64x64 20 "$out/small/sticker-64x64x20.gif"
sticker 128x128 30 "$out/small/sticker-128x128x30.gif"
sticker 200x200 50 "$out/small/sticker-200x200x50.gif"
[ -s "$out/small/icon-48x48.gif" ] || plasma 79 48x48 "$out/small/icon-48x48.gif"
[ -s "$out/small/thumb-200x150.gif" ] || plasma 83 200x150 "$out/small/thumb-200x150.gif"

if [ -n "${PELKIN_WUFFS_TEST_DATA:-}" ]; then
  for name in hat bricks-dither bricks-gray bricks-nodither muybridge hippopotamus.regular \
    hippopotamus.interlaced; do
    if [ -s "$PELKIN_WUFFS_TEST_DATA/$name.gif" ]; then
      cp "$PELKIN_WUFFS_TEST_DATA/$name.gif" "$out/small/$name.gif"
    else
      echo "make-bench-set: no $name.gif in PELKIN_WUFFS_TEST_DATA" >&2
    fi
  done
fi

ls -l "$out" "$out/small"
