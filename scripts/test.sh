#!/usr/bin/env bash
# Builds the library and runs every test: native (g++, then clang with
# AddressSanitizer and UndefinedBehaviorSanitizer), then each further stage
# in scripts/ci/ (valgrind, fuzz smoke runs, the thread stress test under
# ThreadSanitizer, the Windows DLLs under Wine).
# As root on Debian it first installs whatever is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${PELKIN_BUILD_ROOT:-$root/build}
jobs=$(nproc)
# The benchmark set, where scripts/bench.sh makes it with the same build
# root; the giflib comparison reads it when it is there.
bench_set=$out/bench-set

bash scripts/install-deps.sh

stage() { printf '\n==== %s ====\n' "$*"; }

stage "layers (src/ folders include only those below them)"
bash scripts/check-layers.sh

stage "native build (g++, warnings are errors)"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_FLAGS="-Werror" \
  -DPELKIN_BENCH_SET_DIR="$bench_set" >/dev/null
cmake --build "$out/native" -j "$jobs"
stage "native tests"
ctest --test-dir "$out/native" -j "$jobs" --output-on-failure

stage "sanitizer build (clang, address + undefined)"
cmake -S . -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_FLAGS="-Werror" \
  -DPELKIN_SANITIZE=address,undefined -DPELKIN_BENCH_SET_DIR="$bench_set" >/dev/null
cmake --build "$out/asan" -j "$jobs"
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/asan" -j "$jobs" --output-on-failure

for extra in scripts/ci/*.sh; do
  [ -e "$extra" ] || continue
  stage "$(basename "$extra" .sh)"
  PELKIN_BUILD_ROOT="$out" bash "$extra"
done

stage "all stages passed"
