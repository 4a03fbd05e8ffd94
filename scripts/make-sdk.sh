#!/usr/bin/env bash
# The Windows SDK: for each cross toolchain cmake/toolchain-mingw-*.cmake that
# names its processor ARCH (or each listed in PELKIN_SDK_TOOLCHAINS, separated
# by spaces), a Release build, `cmake --install` of it into
# pelkin-VERSION-winBITS-ARCH/ and a zip of that folder, in "$PELKIN_SDK_DIR"
# (default build/sdk).
#
#   bash scripts/make-sdk.sh     # build/sdk/pelkin-1.0.0-win32-i686.zip, ...
#
# PELKIN_SDK_CMAKE_ARGS: further arguments for each configure (CI: -Werror).
# Prints the path of each zip it made, one a line, on stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
sdk=${PELKIN_SDK_DIR:-$root/build/sdk}
jobs=${PELKIN_JOBS:-$(nproc)}
version=$(bash scripts/version.sh)
read -r -a extra_args <<<"${PELKIN_SDK_CMAKE_ARGS:-}"
read -r -a toolchains <<<"${PELKIN_SDK_TOOLCHAINS:-$(echo cmake/toolchain-mingw-*.cmake)}"

for tool in zip llvm-dlltool; do
  command -v "$tool" >/dev/null || { echo "make-sdk: $tool is missing (scripts/packages.txt)" >&2; exit 1; }
done

mkdir -p "$sdk"
for toolchain in "${toolchains[@]}"; do
  [ -e "$toolchain" ] || { echo "make-sdk: no toolchain file $toolchain" >&2; exit 1; }
  toolchain=$(cd "$(dirname "$toolchain")" && pwd)/$(basename "$toolchain")
  # A toolchain names its processor; a file of shared settings does not.
  arch=$(sed -n 's/^ *set(CMAKE_SYSTEM_PROCESSOR \([A-Za-z0-9_]*\)).*/\1/p' "$toolchain")
  [ -n "$arch" ] || continue
  case "$arch" in
    x86_64 | aarch64) bits=64 ;;
    *) bits=32 ;;
  esac
  name="pelkin-$version-win$bits-$arch"
  echo "make-sdk: $name" >&2
  cmake -S . -B "$sdk/build-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPELKIN_BUILD_TESTS=OFF "${extra_args[@]}" >/dev/null
  cmake --build "$sdk/build-$arch" -j "$jobs" >&2
  rm -rf "${sdk:?}/$name" "$sdk/$name.zip"
  cmake --install "$sdk/build-$arch" --prefix "$sdk/$name" >/dev/null
  for f in bin/pelkin.dll bin/pelkin-player.exe include/pelkin.h lib/pelkin.lib lib/libpelkin.dll.a lib/pelkin.def README.txt LICENSE.txt; do
    [ -e "$sdk/$name/$f" ] || { echo "make-sdk: $name lacks $f" >&2; exit 1; }
  done
  # Every call the header declares, the standard playback calls among them,
  # is in the export list and in both import libraries.
  for fn in $(sed -n 's/.*PELKIN_CALL \(MorvanePelkin[A-Za-z]*\)(.*/\1/p' include/pelkin.h); do
    grep -qx "    $fn" "$sdk/$name/lib/pelkin.def" || { echo "make-sdk: lib/pelkin.def lacks $fn" >&2; exit 1; }
    for lib in lib/pelkin.lib lib/libpelkin.dll.a; do
      grep -qaF "$fn" "$sdk/$name/$lib" || { echo "make-sdk: $lib lacks $fn" >&2; exit 1; }
    done
  done
  (cd "$sdk" && zip -q -r -X "$name.zip" "$name")
  echo "$sdk/$name.zip"
done
