#!/usr/bin/env bash
# The README's first command: builds the library and the pelkin tool (no
# tests) into build/main, then shows what the library makes of the bundled
# sample: what the open reports, each frame's checksum, and a contact sheet
# of the frames. Beside it, an optimised animation played through both
# interfaces, with a contact sheet of each composition. As root on Debian
# it first installs what is missing.
set -euo pipefail
. "$(dirname "$0")/stage.sh" run-sample
[ "$jobs" -gt 8 ] && jobs=8

bash scripts/install-deps.sh scripts/packages-main.txt

out=build/main
preset_configure main
preset_build main >/dev/null

tool="$out/bin/pelkin"
sample=samples/pelkin-sample.gif
sheet="$out/pelkin-sample-sheet.png"
[ -x "$tool" ] || { echo "run-sample.sh: $tool was not built" >&2; exit 1; }

echo "\$ pelkin info --frames $sample"
"$tool" info --frames "$sample"
echo
echo "\$ pelkin sheet --cell 192 $sample -o $sheet"
"$tool" sheet --cell 192 "$sample" -o "$sheet"
optimised=samples/pelkin-optimised.gif
six_sheet="$out/pelkin-optimised-six-calls.png"
standard_sheet="$out/pelkin-optimised-standard.png"
echo
echo "\$ pelkin info --standard $optimised"
"$tool" info --standard "$optimised"
echo
echo "\$ pelkin sheet --cell 144 $optimised -o $six_sheet"
"$tool" sheet --cell 144 "$optimised" -o "$six_sheet"
echo "\$ pelkin sheet --standard --cell 144 $optimised -o $standard_sheet"
"$tool" sheet --standard --cell 144 "$optimised" -o "$standard_sheet"
echo
echo "Contact sheet of the sample's frames: $(pwd)/$sheet"
echo "The optimised animation through the six calls (no disposal, its transparent"
echo "colour drawn at the origin): $(pwd)/$six_sheet"
echo "The same through standard playback, as browsers show it (transparency over a"
echo "checkerboard): $(pwd)/$standard_sheet"
echo "Try it on your own GIF: $tool sheet YOUR.gif -o sheet.png  (and $tool --help)"
