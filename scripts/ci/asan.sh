#!/usr/bin/env bash
# Sanitizer stage: every test built with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and run by ctest, any
# report failing it: presets "asan".
set -euo pipefail
. "$(dirname "$0")/../stage.sh" asan
need cmake ninja clang clang++
say "build (clang, address + undefined, warnings are errors)"
preset_configure asan
preset_build asan
say "tests"
preset_test asan
