# Sourced by every build and stage script: the repository as the working
# folder, the job count, messages under the stage's name, and `need`, the
# one check for what a stage needs before it can run.
#
#   . "$(dirname "$0")/stage.sh" NAME     (scripts/ci/*: ../stage.sh)
#
# PELKIN_JOBS sets the jobs of builds and test runs (default: every core).
# Builds go where the presets of CMakePresets.json put them: build/<folder>.
stage_name=$1
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
jobs=${PELKIN_JOBS:-$(nproc)}

say() { echo "$stage_name: $*"; }

# need WHAT...: each WHAT is a command that must be on PATH, or the name of a
# shell function of the caller's that probes for something no single command
# shows (a compiler that can link a 32-bit program). Whatever is missing, the
# missing packages of scripts/packages.txt are installed first when running
# as root; what is still missing then, or not root, ends the stage with a
# failure and the line that installs it. A stage never passes by skipping.
need() {
  local missing=() what
  _need_missing() {
    missing=()
    for what in "$@"; do
      if declare -F "$what" >/dev/null; then "$what" >/dev/null 2>&1 || missing+=("$what")
      else command -v "$what" >/dev/null 2>&1 || missing+=("$what"); fi
    done
  }
  _need_missing "$@"
  [ ${#missing[@]} -eq 0 ] && return 0
  say "missing: ${missing[*]}" >&2
  if bash scripts/install-deps.sh; then _need_missing "$@"; fi
  if [ ${#missing[@]} -ne 0 ]; then
    say "FAILED: cannot run without ${missing[*]}; as root, 'bash scripts/install-deps.sh' installs what scripts/packages.txt lists (the line above names what it lacks)" >&2
    exit 1
  fi
}

# configure, build and test the preset PRESET: cmake --preset, cmake --build
# --preset and ctest --preset (only what is asked for), with the job count.
preset_configure() { cmake --preset "$1" >/dev/null; }
preset_build() { cmake --build --preset "$1" -j "$jobs"; }
preset_test() { local name=$1; shift; ctest --preset "$name" -j "$jobs" "$@"; }
