#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own.
# The layers, lowest first; a file may include its own folder and those
# before it in this list.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(core stream image playback interface)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
bad=0
for file in src/*/*; do
  own=$(basename "$(dirname "$file")")
  own_rank=$(rank "$own")
  if [ "$own_rank" -lt 0 ]; then echo "check-layers: $file is in a folder that is no layer" >&2; bad=1; continue; fi
  while IFS= read -r inc; do
    case "$inc" in
      pelkin.h)  # the public header: the exports' own declarations
        [ "$own" = interface ] && continue
        echo "check-layers: $file includes the public header, which only src/interface implements" >&2; bad=1; continue ;;
      */*) ;;
      *) echo "check-layers: $file includes \"$inc\", not rooted at src/" >&2; bad=1; continue ;;
    esac
    folder=${inc%%/*}
    r=$(rank "$folder")
    if [ "$r" -lt 0 ] || [ "$r" -gt "$own_rank" ]; then
      echo "check-layers: $file ($own) includes $inc, a layer above it" >&2
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
[ "$bad" = 0 ] && echo "check-layers: every include of src/ runs downwards (${layers[*]})"
exit "$bad"
