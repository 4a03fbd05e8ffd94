#!/usr/bin/env bash
# Builds the library and runs every test, one stage after another in the
# order below, each a script of scripts/ci/ that builds its presets of
# CMakePresets.json. The first stage that fails stops the run; a stage that
# cannot run on this machine fails too, with the line that installs what it
# needs. As root on Debian it first installs whatever is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(
  layers     # src/ folders include only those below them
  native     # g++, every test
  asan       # clang with AddressSanitizer and UndefinedBehaviorSanitizer, every test
  i686       # g++ -m32, every test on the host
  valgrind   # the native build's test programs under memcheck
  threads    # the thread stress program under ThreadSanitizer
  fuzz       # regression fixtures replayed, then each fuzz target for a bounded time
  windows    # both DLLs cross-built, every test under Wine, the DLLs checked
  packaging  # installed and used as a player's developer does, the Windows SDK
)

bash scripts/install-deps.sh

for stage in "${stages[@]}"; do
  printf '\n==== %s ====\n' "$stage"
  bash "scripts/ci/$stage.sh"
done
printf '\n==== all %d stages passed ====\n' "${#stages[@]}"
