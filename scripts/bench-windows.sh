#!/usr/bin/env bash
# The shipped DLL measured: pelkin.dll cross-built for 32-bit Windows
# (Release, the toolchain of scripts/ci/windows.sh) and the Wuffs peer built
# as wuffs_peer.dll by the same compiler and flags, both loaded at run time
# by bench/windows/dll_bench.cpp under Wine, pinned to one core,
# interleaved, medians; on the benchmark set of scripts/bench.sh. Then the
# standard playback table with libnsgif built as nsgif_peer.dll beside them.
# Not part of the test command. BENCH_STANDARD as in scripts/bench.sh.
#
#   bash scripts/bench-windows.sh          (BENCH_REPS, BENCH_CPU as there)
#
# Builds in build/bench-windows (presets bench-mingw-i686), with a Wine
# prefix of its own there; results in build/bench-results/dll.* and
# dll-standard.*
set -euo pipefail
. "$(dirname "$0")/stage.sh" bench-windows
jobs=${BENCH_JOBS:-6}
base=$root/build
out=$base/bench-windows
reps=${BENCH_REPS:-7}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
set_dir=$base/bench-set
results=$base/bench-results
mkdir -p "$results"

preset_configure bench-mingw-i686
preset_build bench-mingw-i686 >/dev/null
bash bench/make-bench-set.sh "$set_dir" >/dev/null

export WINEPREFIX="$out/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
[ -d "$WINEPREFIX" ] || timeout 300 wineboot -i >/dev/null 2>&1
timeout 300 wineserver -w || true

files=()
for f in "$set_dir"/*.gif "$set_dir"/small/*.gif; do files+=("Z:$f"); done
echo "pelkin.dll and wuffs_peer.dll ($("${PELKIN_MINGW_CXX:-i686-w64-mingw32-g++-posix}" -dumpversion), -O3) under $(wine --version), core $cpu, $reps samples"
if [ "${BENCH_STANDARD:-1}" != only ]; then
  timeout 3600 taskset -c "$cpu" wine "$out/pelkin_dll_bench.exe" --reps "$reps" --tsv "Z:$results/dll.tsv" \
    "Z:$out/pelkin.dll" "Z:$out/wuffs_peer.dll" "${files[@]}" | tr -d '\r' | tee "$results/dll.txt"
  flat=()
  for f in "$set_dir"/flat/even-*.gif; do flat+=("Z:$f"); done
  echo
  echo "cost per pixel against the size (flat/even-*.gif, the same detail at every size)"
  timeout 3600 taskset -c "$cpu" wine "$out/pelkin_dll_bench.exe" --reps "$reps" --tsv "Z:$results/dll-flat.tsv" \
    "Z:$out/pelkin.dll" "Z:$out/wuffs_peer.dll" "${flat[@]}" >/dev/null
  bash bench/flatness.sh "$results/dll-flat.tsv" | tee "$results/dll-flat.txt"
fi
if [ "${BENCH_STANDARD:-1}" != 0 ]; then
  echo
  echo "standard playback (pelkin.dll, wuffs_peer.dll, nsgif_peer.dll)"
  timeout 3600 taskset -c "$cpu" wine "$out/pelkin_dll_bench.exe" --reps "$reps" --standard \
    --tsv "Z:$results/dll-standard.tsv" "Z:$out/pelkin.dll" "Z:$out/wuffs_peer.dll" "Z:$out/nsgif_peer.dll" \
    "${files[@]}" | tr -d '\r' | tee "$results/dll-standard.txt"
fi
timeout 30 wineserver -k >/dev/null 2>&1 || true
