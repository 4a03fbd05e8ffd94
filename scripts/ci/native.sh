#!/usr/bin/env bash
# Native stage: the library, the tool and every test built with g++
# (warnings are errors) and run by ctest: presets "native".
set -euo pipefail
. "$(dirname "$0")/../stage.sh" native
need cmake ninja g++ gcc
say "build (g++, warnings are errors)"
preset_configure native
preset_build native
say "tests"
preset_test native
