#!/usr/bin/env bash
# Makes docs/win32-player.png: the example player from the 32-bit SDK on
# the optimised sample, four frames in (one ball, the corners transparent
# over the window background), photographed under Wine on a virtual
# display. Wine draws the window's frame and title itself in its desktop
# mode, as there is no window manager to do it.
#
#   bash scripts/player-screenshot.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
png=${1:-$root/docs/win32-player.png}
work="$root/build/player-screenshot"
sample="$root/samples/pelkin-optimised.gif"
rm -rf "$work"
mkdir -p "$work"

zip=$(PELKIN_SDK_DIR="$work/sdk" PELKIN_SDK_TOOLCHAINS=cmake/toolchain-mingw-i686.cmake bash scripts/make-sdk.sh)
(cd "$work" && unzip -q "$zip")
bin="$work/$(basename "$zip" .zip)/bin"

# shellcheck source=scripts/wine-session.sh
source scripts/wine-session.sh
stop_all() { wine_session_stop; xvfb_stop; }
trap stop_all EXIT
xvfb_start "$work"
wine_session_start "$work/wine" win32
# The symbols of the title's buttons (Debian's fonts-wine; this Wine does
# not look for it in its own data folder, but in the prefix it does).
if [ -e /usr/share/wine/fonts/marlett.ttf ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi

(cd "$bin" && exec timeout 120 wine explorer /desktop=pelkin,400x220 pelkin-player.exe --paused \
  "Z:${sample//\//\\}") >"$work/player.log" 2>&1 &
window=$(timeout 60 xdotool search --sync --name '^pelkin-optimised\.gif - frame ' | head -n 1)
xdotool windowfocus --sync "$window"
xdotool key Right Right Right
for _ in $(seq 100); do
  [[ "$(xdotool getwindowname "$window")" == *" - frame 4/"* ]] && break
  sleep 0.1
done
sleep 1
# The player's window with its frame, where Wine's desktop placed it.
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root "png:$work/root.png"
convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "png24:$png"
xdotool key Escape
echo "$png"
