#!/usr/bin/env bash
# 32-bit x86 stage: the library and every test built with g++ -m32 (the
# code the shipped DLL is made of, with 32-bit pointers, size_t and
# registers, and the fast paths' run-time CPU checks compiled in) and run
# by ctest on the host.
#
# Builds into "$PELKIN_BUILD_ROOT/i686" (scripts/test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
out="${PELKIN_BUILD_ROOT:-$root/build}/i686"
jobs=${PELKIN_JOBS:-$(nproc)}

if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
  echo "i686: SKIPPED, g++ -m32 cannot link (Debian: g++-multilib)"
  exit 0
fi
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-linux-i686.cmake" \
  -DCMAKE_CXX_FLAGS="-m32 -Werror" -DCMAKE_C_FLAGS="-m32 -Werror" >/dev/null
cmake --build "$out" -j "$jobs"
ctest --test-dir "$out" -j "$jobs" --output-on-failure
