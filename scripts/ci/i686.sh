#!/usr/bin/env bash
# 32-bit x86 stage: the library and every test built with g++ -m32 (the
# code the shipped DLL is made of, with 32-bit pointers, size_t and
# registers, and the fast paths' run-time CPU checks compiled in) and run
# by ctest on the host: presets "i686", into build/i686.
set -euo pipefail
. "$(dirname "$0")/../stage.sh" i686

# g++-multilib and the :i386 libraries of scripts/packages.txt.
m32_link() { echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o /dev/null; }
need cmake ninja g++ m32_link
preset_configure i686
preset_build i686
preset_test i686
