#!/usr/bin/env bash
# Prints the library's version, MAJOR.MINOR.PATCH, from the public header,
# where it lives (CMakeLists.txt reads it from there too).
set -euo pipefail
header="$(dirname "$0")/../include/pelkin.h"
parts=()
for part in MAJOR MINOR PATCH; do
  value=$(sed -n "s/^#define PELKIN_VERSION_$part \([0-9][0-9]*\)$/\1/p" "$header")
  [ -n "$value" ] || { echo "version.sh: no PELKIN_VERSION_$part in include/pelkin.h" >&2; exit 1; }
  parts+=("$value")
done
echo "${parts[0]}.${parts[1]}.${parts[2]}"
