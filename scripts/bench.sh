#!/usr/bin/env bash
# Builds the benchmark, makes the benchmark set (once) and runs it: this
# library against giflib and stb_image on every file, pinned to one core.
#
#   scripts/bench.sh                 everything, 7 repetitions per figure
#   BENCH_REPS=15 BENCH_CPU=3 scripts/bench.sh
#   BENCH_CALLGRIND=1 scripts/bench.sh   also instructions per output pixel
#
# Builds in $PELKIN_BUILD_ROOT/bench (default build/bench); the images go to
# its bench-set folder and are not part of the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${PELKIN_BUILD_ROOT:-$root/build}/bench
reps=${BENCH_REPS:-7}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
set_dir=$out/bench-set
peer=${PELKIN_PEER_SUITE_DIR:-$(cmake -P cmake/peer-suite.cmake)}

cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELKIN_BUILD_BENCH=ON \
  -DPELKIN_BUILD_TESTS=OFF -DPELKIN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$out" --target pelkin_bench -j "${BENCH_JOBS:-6}"
bash bench/make-bench-set.sh "$set_dir" >/dev/null

files=("$set_dir"/*.gif)
# The peer suite's animations: the files whose description lists more than
# one frame.
if [ -d "$peer" ]; then
  for conf in "$peer"/*.conf; do
    frames=$(sed -n 's/^frames *= *//p' "$conf" | head -n 1)
    input=$(sed -n 's/^input *= *//p' "$conf" | head -n 1)
    case "$frames" in *,*) [ -f "$peer/$input" ] && files+=("$peer/$input") ;; esac
  done
fi

echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), pinned to core $cpu"
taskset -c "$cpu" "$out/bench/pelkin_bench" --reps "$reps" "${files[@]}"

if [ -n "${BENCH_CALLGRIND:-}" ]; then
  echo
  echo "instructions per output pixel (callgrind, inside the decoder's run only)"
  for f in "$set_dir"/*.gif; do
    for decoder in pelkin giflib stb; do
      log=$(mktemp)
      line=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*bench*' \
        "$out/bench/pelkin_bench" --only "$decoder" "$f" 2>"$log" | tail -n 1)
      pixels=${line##* }
      ir=$(sed -n 's/.*Collected : *//p' "$log" | tr -d ' ')
      rm -f "$log"
      printf '%-28s %-7s %8.2f\n' "$(basename "$f")" "$decoder" "$(echo "$ir / $pixels" | bc -l)"
    done
  done
fi
