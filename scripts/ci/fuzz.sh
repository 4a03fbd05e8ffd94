#!/usr/bin/env bash
# Fuzz stage: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer; presets "fuzz", into build/fuzz), replays
# every regression fixture of tests/regressions/<target>/ (ctest), then runs
# each target for a bounded time on the seed corpus. Any crash, leak,
# timeout or broken rule fails the stage; the input is left in
# build/fuzz/artifacts.
#
#   PELKIN_FUZZ_SECONDS  seconds per target (default 60)
#   PELKIN_FUZZ_RSS_MB   memory limit per target (default 2048)
#   PELKIN_FUZZ_TIMEOUT  seconds one input may take (default 3): a frame
#                        must cost about its bytes and pixels, so an input
#                        that takes longer is a finding (the seeds hold
#                        hostile LZW data that does, on a decoder that
#                        spells out strings it drops); each target's
#                        slowest unit is printed beside it
set -euo pipefail
. "$(dirname "$0")/../stage.sh" fuzz
build=$root/build/fuzz
seconds=${PELKIN_FUZZ_SECONDS:-60}
rss=${PELKIN_FUZZ_RSS_MB:-2048}
timeout=${PELKIN_FUZZ_TIMEOUT:-3}
need cmake ninja clang clang++

preset_configure fuzz
preset_build fuzz
say "regression fixtures"
preset_test fuzz

corpus=$build/corpus
artifacts=$build/artifacts
rm -rf "$corpus"
mkdir -p "$artifacts"
bash fuzz/make-corpus.sh "$build/fuzz/pelkin_seed_writer" "$corpus"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

shopt -s nullglob
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  short=${name#fuzz_}
  target=$build/fuzz/$name
  # fuzz_playback is built only where libnsgif is (fuzz/CMakeLists.txt).
  if [ ! -x "$target" ]; then say "$name: not built (its configure warning says why)"; continue; fi
  # Targets without seeds of their own take GIF bytes: give them the GIFs.
  seeds=$corpus/$short
  [ -d "$seeds" ] || { mkdir -p "$seeds"; cp "$corpus"/open_buffer/* "$seeds"/; }
  dict=()
  [ "$short" = file_cache ] || dict=(-dict=fuzz/gif.dict)
  say "$name: fuzzing for ${seconds}s"
  # Inputs up to 64 KB, whatever the largest seed: mutations of the 900 KB
  # hostile seeds would slow every run down (a seed is cut to this length,
  # and cut, it is still hostile).
  "$target" "${dict[@]}" -max_len=65536 -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout="$timeout" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$seeds" 2>"$build/$name.log" ||
    { tail -60 "$build/$name.log"; echo "fuzz finding kept in $artifacts" >&2; exit 1; }
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' "$build/$name.log" || true
  # What the slowest unit took (fuzz/slowest_unit.cpp), against the timeout.
  echo "$(grep -E '^slowest unit:' "$build/$name.log" | tail -n 1), timeout ${timeout} s"
done
