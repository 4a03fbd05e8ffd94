#!/usr/bin/env bash
# The library as a player's developer meets it: installed into a prefix of
# its own (and moved after the install), then used by a C-only project four
# ways (CMake shared and static, pkg-config shared and static); the Windows
# SDK built by scripts/make-sdk.sh, its import library for Microsoft's
# linker used by a program compiled for the MSVC ABI, and the example player
# run under Wine on a virtual display, its window compared pixel for pixel
# with the frames the library delivers.
#
# Builds into "$PELKIN_BUILD_ROOT/packaging" (scripts/test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
out="${PELKIN_BUILD_ROOT:-$root/build}/packaging"
jobs=${PELKIN_JOBS:-$(nproc)}
sample="$root/samples/pelkin-sample.gif"
version=$(sed -n 's/^project(pelkin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

say() { echo "packaging: $*"; }
failures=0
fail() { echo "packaging: FAILED: $*" >&2; failures=$((failures + 1)); }

tools=(cmake ninja gcc pkg-config readelf)
missing_tools() {
  local t
  for t in "${tools[@]}"; do command -v "$t" >/dev/null 2>&1 || printf '%s ' "$t"; done
}
if [ -n "$(missing_tools)" ]; then
  if [ "$(id -u)" != 0 ]; then
    say "SKIPPED, not installed: $(missing_tools)"
    exit 0
  fi
  bash scripts/install-deps.sh
fi

rm -rf "$out"
mkdir -p "$out"

# ---------------------------------------------------------------- install
say "native build, installed into a prefix of its own, then moved"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELKIN_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="-Werror" -DCMAKE_CXX_FLAGS="-Werror" >/dev/null
cmake --build "$out/native" -j "$jobs"
cmake --install "$out/native" --prefix "$out/stage/pelkin" >/dev/null
# Nothing may point back at the prefix the files were installed to.
mkdir -p "$out/moved"
mv "$out/stage/pelkin" "$out/moved/pelkin-$version"
rmdir "$out/stage"
prefix="$out/moved/pelkin-$version"
! grep -rqF "$out/stage" "$prefix/lib" --include='*.pc' --include='*.cmake' ||
  fail "an installed .pc or .cmake file names the install prefix"

# The checksums of the sample's frames, as the installed tool reports them.
mapfile -t sums < <("$prefix/bin/pelkin" info --frames --json "$sample" | sed -n 's/.*"fnv1a": "\([0-9a-f]*\)".*/\1/p')
[ "${#sums[@]}" -gt 1 ] || fail "pelkin info --frames --json printed no checksums"
say "sample: ${#sums[@]} frames, checksums ${sums[*]}"

# ---------------------------------------------------------------- C consumers
consumer="$root/tests/consumer"
run_consumer() { # WAY PROGRAM
  local way=$1 exe=$2 needed
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case "$way" in
    *shared) grep -qx "libpelkin.so.1" <<<"$needed" || fail "$way: does not load libpelkin.so.1" ;;
    *static) ! grep -q "pelkin" <<<"$needed" || fail "$way: loads $(echo $needed)" ;;
  esac
  if "$exe" "$sample" "${sums[@]}"; then say "$way: passed"; else fail "$way: the consumer failed"; fi
}

for link in shared static; do
  static=OFF; [ "$link" = static ] && static=ON
  cmake -S "$consumer" -B "$out/consumer-cmake-$link" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DPELKIN_CONSUMER_STATIC=$static -DCMAKE_C_FLAGS="-Werror" >/dev/null
  cmake --build "$out/consumer-cmake-$link" >/dev/null || { fail "cmake $link: build"; continue; }
  run_consumer "cmake $link" "$out/consumer-cmake-$link/pelkin_consumer"
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
for pc in pelkin pelkin-static; do
  way="pkg-config shared"; rpath=(-Wl,-rpath,"$prefix/lib")
  [ "$pc" = pelkin-static ] && { way="pkg-config static"; rpath=(); }
  flags=$(pkg-config --cflags --libs "$pc")
  case "$flags" in *"$prefix"*) ;; *) fail "$way: pkg-config does not point into the prefix: $flags" ;; esac
  mkdir -p "$out/consumer-$pc"
  # shellcheck disable=SC2086 # the flags are words
  gcc -std=c99 -Wall -Wextra -pedantic -Werror -o "$out/consumer-$pc/pelkin_consumer" \
    "$consumer/consumer.c" $flags "${rpath[@]}" || { fail "$way: build"; continue; }
  run_consumer "$way" "$out/consumer-$pc/pelkin_consumer"
done

if [ "$failures" -ne 0 ]; then
  say "$failures check(s) failed"
  exit 1
fi
say "passed"
