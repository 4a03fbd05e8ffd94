#!/usr/bin/env bash
# The shipped targets: pelkin.dll for 32-bit Windows (i686) and for 64-bit
# Windows (x86-64), each cross-built with mingw-w64, every test program run
# under Wine through ctest, then the DLL itself checked: a PE32 i386 or
# PE32+ x86-64 DLL that exports exactly the .def file's names (the six
# calls, the version call and the six of standard playback), undecorated,
# imports nothing but system DLLs, carries a version resource and comes out
# the same, byte for byte, from a second build in another folder. Last, both DLLs decode every peer-suite
# file, and their frames must be the same.
#
# Presets "mingw-i686" (into build/windows) and "mingw-x86_64" (into
# build/windows-x86_64). PELKIN_WINDOWS_ARCHES picks the builds (default "i686 x86_64"). Runs
# unattended: no display, a Wine prefix of its own for each build, created
# afresh under its build folder, and a time limit on everything Wine does.
set -euo pipefail
. "$(dirname "$0")/../stage.sh" windows
read -r -a arches <<<"${PELKIN_WINDOWS_ARCHES:-i686 x86_64}"

tools=(cmake ninja wine wineboot wineserver file)
for arch in "${arches[@]}"; do
  case "$arch" in
    i686 | x86_64) ;;
    *) echo "windows: unknown architecture $arch (i686 or x86_64)" >&2; exit 1 ;;
  esac
  tools+=("$arch-w64-mingw32-gcc-posix" "$arch-w64-mingw32-g++-posix" "$arch-w64-mingw32-objdump" "$arch-w64-mingw32-nm")
done
need "${tools[@]}"

out_of() { if [ "$1" = i686 ]; then echo "$root/build/windows"; else echo "$root/build/windows-$1"; fi; }

# ---------------------------------------------------------------- Wine
unset WINEPREFIX WINEARCH  # each build sets its own below
unset DISPLAY WAYLAND_DISPLAY  # console programs only

# A fresh prefix of the build's own architecture (a 32-bit one for the i686
# build, a 64-bit one for the x86-64 build), its session held open by
# scripts/wine-session.sh's keeper so that no test waits on Wine's service
# processes.
# shellcheck source=../wine-session.sh
. scripts/wine-session.sh
trap wine_session_stop EXIT
fresh_prefix() {
  if [ "$2" = i686 ]; then wine_session_start "$1/wine-prefix" win32; else wine_session_start "$1/wine-prefix" win64; fi
}

# ---------------------------------------------------------------- tests
# Two failures are Wine's, not the test's, and only they are run again, up
# to three runs in all, each retry reported; every other failure fails the
# stage at once.
#
# The crash at exit: Wine 8 now and then dies of a segmentation fault while a
# test program exits, after its test has passed: GoogleTest's thread that
# watches the main thread for its thread-locals (started by the first
# SCOPED_TRACE) is inside a wineserver call as the process is torn down.
# With ctest -j it strikes about one process in a hundred of those that
# start the thread. GoogleTest cannot be built without it for MinGW (its
# Windows death tests need the thread-safe parts). Its signature: the
# process crashed (a SEGFAULT of Wine, or Wine's "Unhandled page fault"),
# and the output has GoogleTest's PASSED line and no FAILED one.
#
# The start that fails: now and then, on a loaded machine, Wine ends a test
# program before it has printed a line (seen with the 64-bit loader, about
# once in a thousand starts, in 0.01 s, or as "Application could not be
# started" when the 32-bit loader hands a PE32+ program on). Its signature:
# the process failed or crashed and printed nothing but that message. Every
# test program prints as its first act, so such a run never got to main.

# The output of test $2 in the last ctest run of build folder $1.
test_output() {
  awk -v name="$2" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); current = ($0 == name); next }
    current && /^Output:$/ { getline; inside = 1; next }
    inside && /^<end of output>$/ { inside = 0; current = 0; next }
    inside { print }' "$1/Testing/Temporary/LastTest.log"
}

# Status words of the failed tests of a ctest log, one "status<TAB>name" a
# line, from ctest's closing list ("  12 - Suite.Name (SEGFAULT)").
failed_tests() {
  sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9][0-9]* - \(.*\) (\([^()]*\))$/\2\t\1/p' "$1"
}

# Prints which of Wine's failures test $3 met, if it was one of them.
wine_failure() {  # build folder, status, test name
  case "$2" in SEGFAULT | Failed) ;; *) return 1 ;; esac
  local output
  output=$(test_output "$1" "$3" | tr -d '\r')
  if [ -z "$(grep -v '^Application could not be started\|^ShellExecuteEx failed' <<<"$output" | tr -d '[:space:]')" ]; then
    echo "Wine ended the program before it printed anything ($2)"
    return 0
  fi
  if [ "$2" = Failed ] && ! grep -q 'Unhandled page fault' <<<"$output"; then return 1; fi
  grep -q '^\[  PASSED  \] ' <<<"$output" && ! grep -q '^\[  FAILED  \] ' <<<"$output" || return 1
  echo "it passed, then Wine crashed at exit ($2)"
}

run_tests() {  # build folder, architecture
  local dir=$1 arch=$2 log="$1/ctest.log" status=0
  timeout 1800 ctest --preset "mingw-$arch" -j "$jobs" >"$log" 2>&1 || status=$?
  cat "$log"
  [ "$status" -eq 0 ] && return 0
  local -a retry=() why=() real=()
  local kind name reason
  while IFS=$'\t' read -r kind name; do
    if reason=$(wine_failure "$dir" "$kind" "$name"); then
      retry+=("$name") why+=("$reason")
    else
      real+=("$name ($kind)")
    fi
  done < <(failed_tests "$log")
  if [ "${#real[@]}" -ne 0 ] || [ "${#retry[@]}" -eq 0 ]; then
    echo "windows ($arch): FAILED: ctest exit status $status; failed: ${real[*]:-none listed}" >&2
    return 1
  fi
  local i attempt pattern
  for i in "${!retry[@]}"; do
    name=${retry[$i]} reason=${why[$i]}
    pattern="^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')\$"
    for attempt in 2 3; do
      echo "windows ($arch): RETRY $name: $reason; run $attempt of 3"
      status=0
      timeout 600 ctest --preset "mingw-$arch" -R "$pattern" >"$log" 2>&1 || status=$?
      cat "$log"
      [ "$status" -eq 0 ] && break
      if [ "$attempt" -eq 3 ] || ! reason=$(wine_failure "$dir" "$(failed_tests "$log" | cut -f1)" "$name"); then
        echo "windows ($arch): FAILED: $name on run $attempt" >&2
        return 1
      fi
    done
  done
}

# ---------------------------------------------------------------- artefacts
failures=0
fail() { echo "windows: FAILED: $*" >&2; failures=$((failures + 1)); }

# The exported names: the .def file lists them, and each must be a
# declaration that the header exports when the DLL is built (found in the
# preprocessed header, whatever its layout), and no other. The six calls a
# player was built against, the version call and the standard playback
# calls are always among them.
def_names=$(sed -n '/^EXPORTS/,$p' src/interface/pelkin.def | sed '1d; s/^[[:space:]]*//; s/[[:space:]].*//; /^$/d' | sort)
required_names="MorvanePelkinOpenByBuffer MorvanePelkinOpenByFileName MorvanePelkinReadFrame
MorvanePelkinSetPositon MorvanePelkinGetPositon MorvanePelkinClose MorvanePelkinGetVersion
MorvanePelkinOpenAnimation MorvanePelkinOpenAnimationFile MorvanePelkinReadAnimationFrame
MorvanePelkinSeekAnimation MorvanePelkinCloseAnimation MorvanePelkinErrorText"
header_exports() {  # the cross compiler
  "$1" -E -P -DPELKIN_BUILDING -x c include/pelkin.h | tr '\n' ' ' | tr ';' '\n' | grep 'dllexport' |
    sed 's/__attribute__ *(([^()]*))//g' |
    sed -n 's/^[^(]*[^A-Za-z0-9_(]\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*(.*/\1/p' | sort
}

# The version resource: the fixed part's file and product version (after
# its signature BD 04 EF FE and the structure version, two dwords each,
# the most significant first, so minor, major, build, patch as 16-bit
# words) and the strings Windows shows, all from the header's version.
version=$(bash scripts/version.sh)
check_version_resource() {  # DLL, architecture
  local dll=$1 arch=$2 offset numbers want strings key value major minor patch
  IFS=. read -r major minor patch <<<"$version"
  offset=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$dll" | head -n 1 | cut -d: -f1)
  if [ -z "$offset" ]; then
    fail "$arch pelkin.dll has no version resource"
    return 0
  fi
  numbers=$(od -An -tu2 -j $((offset + 8)) -N 16 "$dll" | tr -s ' ' | sed 's/^ //')
  want="$minor $major 0 $patch $minor $major 0 $patch"
  [ "$numbers" = "$want" ] || fail "$arch pelkin.dll: version resource numbers $numbers, not $want"
  strings=$(strings -el "$dll")
  while IFS='|' read -r key value; do
    [ "$(grep -x -A1 "$key" <<<"$strings" | sed -n 2p)" = "$value" ] ||
      fail "$arch pelkin.dll: version resource $key is not \"$value\""
  done <<RESOURCE
FileVersion|$version
ProductVersion|$version
ProductName|Pelkin
OriginalFilename|pelkin.dll
LegalCopyright|$(sed -n 's/^\(Copyright (c) .*\)$/\1. MIT licence (LICENSE.txt)./p' LICENSE)
RESOURCE
  echo "windows ($arch): version resource: $version"
}

# The same source gives the same DLL byte for byte: a second build of the
# library alone, in a folder of another name and depth, must equal the
# first (no time stamp, no build path in the DLL).
check_reproducible() {  # build folder, architecture
  local first=$1 arch=$2 again="$root/build/reproducible/$2/again"
  rm -rf "$root/build/reproducible/$arch"
  cmake -S . -B "$again" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
    -DPELKIN_BUILD_TESTS=OFF -DPELKIN_BUILD_TOOLS=OFF -DPELKIN_BUILD_EXAMPLES=OFF \
    -DPELKIN_WERROR=ON >/dev/null
  cmake --build "$again" -j "$jobs" --target pelkin >/dev/null
  if cmp -s "$first/pelkin.dll" "$again/pelkin.dll"; then
    echo "windows ($arch): a second build in another folder gives the same pelkin.dll, byte for byte"
  else
    fail "$arch: two builds of pelkin.dll differ: $(cmp "$first/pelkin.dll" "$again/pelkin.dll" | head -n 1)"
  fi
}

check_artefacts() {  # build folder, architecture
  local out=$1 arch=$2 triple=$2-w64-mingw32
  local dll="$out/pelkin.dll" implib="$out/libpelkin.dll.a"
  local header_names expect_kind expect_format prefix
  if [ "$arch" = i686 ]; then
    expect_kind="PE32 executable (DLL)*Intel 80386*" expect_format=pei-i386 prefix=_
  else
    expect_kind="PE32+ executable (DLL)*x86-64*" expect_format=pei-x86-64 prefix=
  fi

  header_names=$(header_exports "$triple-gcc-posix")
  for name in $required_names; do
    grep -qx "$name" <<<"$def_names" || fail "src/interface/pelkin.def does not list $name"
  done
  [ "$header_names" = "$def_names" ] ||
    fail "include/pelkin.h exports $(echo $header_names), src/interface/pelkin.def lists $(echo $def_names)"

  kind=$(file -b "$dll")
  # shellcheck disable=SC2053
  [[ "$kind" == $expect_kind ]] || fail "$arch pelkin.dll is not a $expect_kind DLL: $kind"
  grep -q "file format $expect_format" <<<"$("$triple-objdump" -f "$dll")" || fail "objdump does not see $expect_format"

  local dump
  dump=$("$triple-objdump" -p "$dll")
  exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
  [ "$exports" = "$def_names" ] || fail "$arch export table is not the .def file's names: $(echo $exports)"

  imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || fail "$arch: no import table found"
  for name in $imports; do
    case "$(printf '%s' "$name" | tr 'A-Z' 'a-z')" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
      *) fail "$arch pelkin.dll imports $name, which Windows does not provide" ;;
    esac
  done

  # The import library binds each name as a C function to pelkin.dll: on
  # i686 of the caller-cleans convention (_Name, no @N), on x86-64 under
  # its plain name (the platform has one convention and no prefix).
  local symbols
  symbols=$("$triple-nm" "$implib")
  for name in $def_names; do
    grep -qE "^[0-9a-f]+ T ${prefix}${name}$" <<<"$symbols" || fail "$arch libpelkin.dll.a lacks ${prefix}$name"
    grep -qE "^[0-9a-f]+ I __imp_${prefix}${name}$" <<<"$symbols" || fail "$arch libpelkin.dll.a lacks __imp_${prefix}$name"
  done
  ! grep -qE '^[0-9a-f]* *[A-Za-z] .*@[0-9]+$' <<<"$symbols" || fail "$arch libpelkin.dll.a has decorated names"
  grep -q "pelkin.dll" <<<"$("$triple-objdump" -s -j '.idata$7' "$implib")" || fail "$arch libpelkin.dll.a does not name pelkin.dll"

  check_version_resource "$dll" "$arch"

  echo "windows ($arch): pelkin.dll: $kind"
  echo "windows ($arch): exports: $(echo $exports)"
  echo "windows ($arch): imports: $(echo $imports)"
}

# ---------------------------------------------------------------- each build
suite=""
for arch in "${arches[@]}"; do
  out=$(out_of "$arch")
  echo "windows ($arch): build (mingw-w64 $arch, warnings are errors)"
  preset_configure "mingw-$arch"
  preset_build "mingw-$arch"

  # The loader the toolchain file chose, which ctest runs the tests with.
  wine=$(sed -n 's/^PELKIN_WINE:FILEPATH=//p' "$out/CMakeCache.txt")
  echo "windows ($arch): fresh Wine prefix, programs run by ${wine:=wine}"
  fresh_prefix "$out" "$arch"

  echo "windows ($arch): tests under Wine"
  run_tests "$out" "$arch"

  # Every frame of the peer suite through this DLL, for the comparison.
  suite=$(sed -n 's/^PELKIN_PEER_SUITE_DIR:PATH=//p' "$out/CMakeCache.txt")
  if [ -d "$suite" ]; then
    echo "windows ($arch): frames of the peer suite through pelkin.dll"
    timeout 600 "$wine" "$out/pelkin_frame_digest.exe" "Z:$suite" >"$out/peer-frames.txt"
    echo "windows ($arch): $(wc -l <"$out/peer-frames.txt") files"
  fi
  wine_session_stop

  echo "windows ($arch): artefact checks"
  check_artefacts "$out" "$arch"
  check_reproducible "$out" "$arch"
done

# ---------------------------------------------------------------- both DLLs
if [ "${#arches[@]}" -gt 1 ]; then
  if [ -d "$suite" ]; then
    first="$(out_of "${arches[0]}")/peer-frames.txt"
    for arch in "${arches[@]:1}"; do
      other="$(out_of "$arch")/peer-frames.txt"
      if diff -u "$first" "$other" >"$(out_of "$arch")/peer-frames.diff"; then
        echo "windows: the ${arches[0]} and $arch DLLs give the same frames for all $(wc -l <"$first") peer-suite files"
      else
        fail "the ${arches[0]} and $arch DLLs give other frames: $(grep -c '^+[^+]' "$(out_of "$arch")/peer-frames.diff") files differ"
        head -20 "$(out_of "$arch")/peer-frames.diff" >&2
      fi
    done
  else
    echo "windows: no peer suite at ${suite:-?}: the DLLs' frames were not compared"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "windows: $failures check(s) failed" >&2
  exit 1
fi
echo "windows: passed (${arches[*]})"
