#!/usr/bin/env bash
# Builds the benchmark for x86-64 and for i686 (-m32: Debian's g++-multilib
# and libgif-dev:i386; the same compiler and -O3 as the shipped DLL), makes
# the benchmark set (once) and runs both builds on it, pinned to one core:
# this library against Wuffs in place and with copy, interleaved; then the
# standard playback calls against the six calls, libnsgif's composed frames
# and Wuffs with a player's disposal, interleaved too. Writes a table per
# build, a summary per content class and the chart.
#
#   scripts/bench.sh                       both builds, 7 samples per figure
#   BENCH_BUILDS=i686 BENCH_REPS=15 BENCH_CPU=3 scripts/bench.sh
#   BENCH_CALLGRIND=1 scripts/bench.sh     also instructions per output pixel
#   BENCH_CHART=docs/bench-chart.png scripts/bench.sh   where the chart goes
#   PELKIN_WUFFS_TEST_DATA=wuffs/test/data scripts/bench.sh   Wuffs's small
#                                          test images in the small class
#
# Builds in build/bench-<build> (presets bench-x86-64 and bench-i686); the
# images go to build/bench-set and are not part of the repository; the
# results to build/bench-results/<build>.{txt,tsv}, standard playback to
# <build>-standard.{txt,tsv}, and the cost per pixel against the size to
# <build>-flat.{txt,tsv}. BENCH_STANDARD=only runs the standard playback
# table alone, BENCH_STANDARD=0 leaves it out.
set -euo pipefail
. "$(dirname "$0")/stage.sh" bench
jobs=${BENCH_JOBS:-6}
base=$root/build
reps=${BENCH_REPS:-7}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
set_dir=$base/bench-set
results=$base/bench-results
peer=${PELKIN_PEER_SUITE_DIR:-$(cmake -P cmake/peer-suite.cmake)}
chart=${BENCH_CHART:-$results/chart.png}
mkdir -p "$results"

bash bench/make-bench-set.sh "$set_dir" >/dev/null
files=("$set_dir"/*.gif "$set_dir"/small/*.gif)
# The peer suite's animations (a description listing more than one frame)
# and its interlaced file: small real files.
if [ -d "$peer" ]; then
  for conf in "$peer"/*.conf; do
    frames=$(sed -n 's/^frames *= *//p' "$conf" | head -n 1)
    input=$(sed -n 's/^input *= *//p' "$conf" | head -n 1)
    case "$frames" in *,*) [ -f "$peer/$input" ] && files+=("$peer/$input") ;; esac
  done
  [ -f "$peer/interlace.gif" ] && files+=("$peer/interlace.gif")
fi

echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), pinned to core $cpu; $reps samples"
chart_args=()
for build in ${BENCH_BUILDS:-x86-64 i686}; do
  out=$base/bench-$build
  preset_configure "bench-$build"
  preset_build "bench-$build" >/dev/null
  echo
  echo "== $build ($(file -b "$out/bench/pelkin_bench" | cut -d, -f1-2))"
  if [ "${BENCH_STANDARD:-1}" != only ]; then
    taskset -c "$cpu" "$out/bench/pelkin_bench" --reps "$reps" --tsv "$results/$build.tsv" "${files[@]}" |
      tee "$results/$build.txt"
    chart_args+=("$build=$results/$build.tsv")
    echo
    echo "cost per pixel against the size ($build; flat/even-*.gif, the same detail at every size)"
    taskset -c "$cpu" "$out/bench/pelkin_bench" --reps "$reps" --tsv "$results/$build-flat.tsv" \
      "$set_dir"/flat/even-*.gif >/dev/null
    bash bench/flatness.sh "$results/$build-flat.tsv" | tee "$results/$build-flat.txt"
  fi
  if [ "${BENCH_STANDARD:-1}" != 0 ]; then
    echo
    echo "standard playback ($build)"
    taskset -c "$cpu" "$out/bench/pelkin_bench" --reps "$reps" --standard --tsv "$results/$build-standard.tsv" \
      "${files[@]}" | tee "$results/$build-standard.txt"
  fi

  if [ -n "${BENCH_CALLGRIND:-}" ]; then
    echo
    echo "instructions per output pixel ($build, callgrind, inside the decoder's run only)"
    for f in "$set_dir"/*.gif "$set_dir"/small/*.gif; do
      for decoder in pelkin wuffs wuffs-copy standard standard-keep nsgif wuffs-composed; do
        log=$(mktemp)
        line=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*bench*' \
          "$out/bench/pelkin_bench" --only "$decoder" "$f" 2>"$log" | tail -n 1)
        pixels=${line##* }
        ir=$(sed -n 's/.*Collected : *//p' "$log" | tr -d ' ')
        rm -f "$log"
        printf '%-28s %-10s %8.2f\n' "$(basename "$f")" "$decoder" "$(echo "$ir / $pixels" | bc -l)"
      done
    done | tee "$results/$build-callgrind.txt"
  fi
done

if command -v convert >/dev/null && [ "${#chart_args[@]}" -gt 0 ]; then
  bash bench/chart.sh "$chart" "${chart_args[@]}"
  echo "chart: $chart"
fi
