#!/usr/bin/env bash
# The shipped target: pelkin.dll for 32-bit Windows, cross-built with
# mingw-w64, every test program run under Wine through ctest, then the DLL
# itself checked: a PE32 i386 DLL that exports exactly the six names,
# undecorated, and imports nothing but system DLLs.
#
# Builds into "$PELKIN_BUILD_ROOT/windows" (scripts/test.sh sets it). Runs
# unattended: no display, a Wine prefix of its own created afresh under the
# build folder, and a time limit on everything Wine does.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
out="${PELKIN_BUILD_ROOT:-$root/build}/windows"
jobs=${PELKIN_JOBS:-$(nproc)}
triple=i686-w64-mingw32

tools=("$triple-gcc-posix" "$triple-g++-posix" "$triple-objdump" "$triple-nm" wine wineboot wineserver file)
missing_tools() {
  local t
  for t in "${tools[@]}"; do command -v "$t" >/dev/null 2>&1 || printf '%s ' "$t"; done
}
if [ -n "$(missing_tools)" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "windows: SKIPPED, not installed: $(missing_tools)"
    echo "windows: as root, 'bash scripts/install-deps.sh' installs them (scripts/packages.txt)"
    exit 0
  fi
  bash scripts/install-deps.sh
  if [ -n "$(missing_tools)" ]; then
    echo "windows: still missing after installing scripts/packages.txt: $(missing_tools)" >&2
    exit 1
  fi
fi

# ---------------------------------------------------------------- build
echo "windows: build (mingw-w64 i686, warnings are errors)"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_CXX_FLAGS="-Werror" -DCMAKE_C_FLAGS="-Werror" >/dev/null
cmake --build "$out" -j "$jobs"

# ---------------------------------------------------------------- Wine
export WINEPREFIX="$out/wine-prefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No prompt to install Mono or Gecko, no menu entries for the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# Wine starts its service processes (services.exe, explorer.exe, ...) with
# the first program of a session, and they inherit that program's output:
# a test that happened to be first would keep ctest waiting on its output
# until the whole session ended. So a keeper program starts them, with
# output that nobody waits on, and holds the session open for the run: it
# waits for a line on a FIFO whose writing end this script holds.
keeper=""
start_wine() {
  mkfifo "$out/wine-keeper.fifo"
  timeout 3600 wine cmd /c "set /p line=" <"$out/wine-keeper.fifo" >/dev/null 2>&1 &
  keeper=$!
  exec 9>"$out/wine-keeper.fifo"
  timeout 120 wine cmd /c ver >/dev/null 2>&1
}
stop_wine() {
  exec 9>&- 2>/dev/null || true
  if [ -n "$keeper" ]; then
    kill "$keeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
    keeper=""
  fi
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -f "$out/wine-keeper.fifo"
}
trap stop_wine EXIT

echo "windows: fresh Wine prefix"
stop_wine
rm -rf "$WINEPREFIX"
timeout 300 wineboot -i
timeout 300 wineserver -w
start_wine

echo "windows: tests under Wine"
# Wine 8 now and then dies of a segmentation fault while a test program
# exits, after its test has passed: GoogleTest's thread that watches the
# main thread for its thread-locals (started by the first SCOPED_TRACE) is
# inside a wineserver call as the process is torn down. With ctest -j it
# strikes about one process in a hundred of those that start the thread.
# GoogleTest cannot be built without it for MinGW (its Windows death tests
# need the thread-safe parts), so such a test is run again, up to three
# times in all; a test that really fails fails every time.
timeout 1800 ctest --test-dir "$out" -j "$jobs" --timeout 300 --output-on-failure --repeat until-pass:3

# ---------------------------------------------------------------- artefacts
echo "windows: artefact checks"
dll="$out/pelkin.dll"
implib="$out/libpelkin.dll.a"
failures=0
fail() { echo "windows: FAILED: $*" >&2; failures=$((failures + 1)); }

# The six names, from the header's declarations and from the .def file;
# each list must be the other, and the DLL's export table both.
header_names=$(sed -n 's/^PELKIN_API .*PELKIN_CALL \([A-Za-z0-9_]*\)(.*/\1/p' include/pelkin.h | sort)
def_names=$(sed -n '/^EXPORTS/,$p' src/interface/pelkin.def | sed '1d; s/^[[:space:]]*//; s/[[:space:]].*//; /^$/d' | sort)
[ "$(printf '%s\n' "$header_names" | wc -l)" = 6 ] || fail "include/pelkin.h declares $(printf '%s\n' "$header_names" | wc -l) exports, not 6"
[ "$header_names" = "$def_names" ] || fail "src/interface/pelkin.def lists other names than include/pelkin.h: $(echo $def_names)"

kind=$(file -b "$dll")
case "$kind" in
  "PE32 executable (DLL)"*"Intel 80386"*) ;;
  *) fail "pelkin.dll is not a PE32 i386 DLL: $kind" ;;
esac
grep -q "file format pei-i386" <<<"$("$triple-objdump" -f "$dll")" || fail "objdump does not see pei-i386"

dump=$("$triple-objdump" -p "$dll")
exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
[ "$exports" = "$header_names" ] || fail "export table is not the six names: $(echo $exports)"

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "no import table found"
for name in $imports; do
  case "$(printf '%s' "$name" | tr 'A-Z' 'a-z')" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) fail "pelkin.dll imports $name, which Windows does not provide" ;;
  esac
done

# The import library binds each name as a C function of the caller-cleans
# convention (_Name, no @N) to pelkin.dll.
symbols=$("$triple-nm" "$implib")
for name in $header_names; do
  grep -qE "^[0-9a-f]+ T _${name}$" <<<"$symbols" || fail "libpelkin.dll.a lacks _$name"
  grep -qE "^[0-9a-f]+ I __imp__${name}$" <<<"$symbols" || fail "libpelkin.dll.a lacks __imp__$name"
done
! grep -qE '^[0-9a-f]* *[A-Za-z] .*@[0-9]+$' <<<"$symbols" || fail "libpelkin.dll.a has decorated names"
grep -q "pelkin.dll" <<<"$("$triple-objdump" -s -j '.idata$7' "$implib")" || fail "libpelkin.dll.a does not name pelkin.dll"

if [ "$failures" -ne 0 ]; then
  echo "windows: $failures artefact check(s) failed" >&2
  exit 1
fi
echo "windows: pelkin.dll: $kind"
echo "windows: exports: $(echo $exports)"
echo "windows: imports: $(echo $imports)"
echo "windows: passed"
