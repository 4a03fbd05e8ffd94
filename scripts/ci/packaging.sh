#!/usr/bin/env bash
# The library as a player's developer meets it: installed into a prefix of
# its own (and moved after the install), then used by a C-only project five
# ways (CMake shared and static, pkg-config shared, static and, with
# --static, fully static); the Windows SDK built by scripts/make-sdk.sh,
# the build lines of its README.txt run as written, its import library for
# Microsoft's linker used by a program compiled for the MSVC ABI, and the
# example player run under Wine on a virtual display, its window compared
# pixel for pixel with the frames the library delivers. The six calls play
# the sample, the standard playback calls the optimised sample, whose frames
# they show differently.
#
# Builds into build/packaging (the library itself: presets "packaging").
set -euo pipefail
. "$(dirname "$0")/../stage.sh" packaging
out="$root/build/packaging"
sample="$root/samples/pelkin-sample.gif"
optimised="$root/samples/pelkin-optimised.gif"
version=$(bash scripts/version.sh)

failures=0
fail() { echo "packaging: FAILED: $*" >&2; failures=$((failures + 1)); }

need cmake ninja gcc pkg-config readelf

rm -rf "$out"
mkdir -p "$out"

# ---------------------------------------------------------------- install
say "native build, installed into a prefix of its own, then moved"
preset_configure packaging
preset_build packaging
cmake --install "$out/native" --prefix "$out/stage/pelkin" >/dev/null
# Nothing may point back at the prefix the files were installed to.
mkdir -p "$out/moved"
mv "$out/stage/pelkin" "$out/moved/pelkin-$version"
rmdir "$out/stage"
prefix="$out/moved/pelkin-$version"
! grep -rqF "$out/stage" "$prefix/lib" --include='*.pc' --include='*.cmake' ||
  fail "an installed .pc or .cmake file names the install prefix"

# The checksums of the sample's frames, as the installed tool reports them.
mapfile -t sums < <("$prefix/bin/pelkin" info --frames --json "$sample" | sed -n 's/.*"fnv1a": "\([0-9a-f]*\)".*/\1/p')
[ "${#sums[@]}" -gt 1 ] || fail "pelkin info --frames --json printed no checksums"
say "sample: ${#sums[@]} frames, checksums ${sums[*]}"
mapfile -t std_sums < <("$prefix/bin/pelkin" info --standard --json "$optimised" | sed -n 's/.*"fnv1a": "\([0-9a-f]*\)".*/\1/p')
[ "${#std_sums[@]}" -gt 1 ] || fail "pelkin info --standard --json printed no checksums"
say "optimised sample, standard playback: ${#std_sums[@]} frames, checksums ${std_sums[*]}"

# ---------------------------------------------------------------- C consumers
consumer="$root/tests/consumer"
run_consumer() { # WAY PROGRAM
  local way=$1 exe=$2 needed
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case "$way" in
    *shared) grep -qx "libpelkin.so.1" <<<"$needed" || fail "$way: does not load libpelkin.so.1" ;;
    *static) ! grep -q "pelkin" <<<"$needed" || fail "$way: loads ${needed//$'\n'/ }" ;;
  esac
  if "$exe" "$sample" "${sums[@]}" --standard "$optimised" "${std_sums[@]}"; then
    say "$way: passed"
  else
    fail "$way: the consumer failed"
  fi
}

for link in shared static; do
  static=OFF; [ "$link" = static ] && static=ON
  cmake -S "$consumer" -B "$out/consumer-cmake-$link" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DPELKIN_CONSUMER_STATIC=$static -DCMAKE_C_FLAGS="-Werror" >/dev/null
  cmake --build "$out/consumer-cmake-$link" >/dev/null || { fail "cmake $link: build"; continue; }
  run_consumer "cmake $link" "$out/consumer-cmake-$link/pelkin_consumer"
done

# Each way: its name, its folder, the pkg-config arguments, the link flags
# beside them. The fully static one (cc -static with pkg-config --static)
# must need no shared library at all.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
while IFS='|' read -r way folder pcargs ldflags; do
  # shellcheck disable=SC2086 # the arguments are words
  flags=$(pkg-config --cflags --libs $pcargs)
  case "$flags" in *"$prefix"*) ;; *) fail "$way: pkg-config does not point into the prefix: $flags" ;; esac
  mkdir -p "$out/$folder"
  # shellcheck disable=SC2086 # the flags are words
  gcc -std=c99 -Wall -Wextra -pedantic -Werror -o "$out/$folder/pelkin_consumer" \
    "$consumer/consumer.c" $flags $ldflags || { fail "$way: build"; continue; }
  run_consumer "$way" "$out/$folder/pelkin_consumer"
  if [ "$ldflags" = -static ] && readelf -d "$out/$folder/pelkin_consumer" | grep -q '(NEEDED)'; then
    fail "$way: needs shared libraries: $(readelf -d "$out/$folder/pelkin_consumer" | grep '(NEEDED)')"
  fi
done <<WAYS
pkg-config shared|consumer-pelkin|pelkin|-Wl,-rpath,$prefix/lib
pkg-config static|consumer-pelkin-static|pelkin-static|
pkg-config --static, fully static|consumer-pelkin-fully-static|--static pelkin|-static
WAYS

# ---------------------------------------------------------------- Windows SDK
wtools=(i686-w64-mingw32-g++-posix llvm-dlltool lld-link clang file wine wineboot wineserver
  Xvfb xdotool import compare convert zip unzip)
missing_wtools() {
  local t
  for t in "${wtools[@]}"; do command -v "$t" >/dev/null 2>&1 || printf '%s ' "$t"; done
}
if [ -n "$(missing_wtools)" ] && [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; fi
if [ -n "$(missing_wtools)" ]; then
  say "Windows part SKIPPED, not installed: $(missing_wtools)"
  [ "$failures" -eq 0 ] || exit 1
  exit 0
fi

say "Windows SDK (scripts/make-sdk.sh)"
mapfile -t zips < <(PELKIN_SDK_DIR="$out/sdk" PELKIN_JOBS="$jobs" \
  PELKIN_SDK_CMAKE_ARGS="-DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror" bash scripts/make-sdk.sh)
[ "${#zips[@]}" -gt 0 ] || fail "scripts/make-sdk.sh made no zip"

# shellcheck source=scripts/wine-session.sh
source scripts/wine-session.sh
stop_all() { wine_session_stop; xvfb_stop; }
trap stop_all EXIT

# The player's window background, under the frames' transparent pixels.
player_background='#303030'

# DIR ARGS...: the frames the native tool writes for ARGS, through the
# standard calls and laid over the player's background as it lays them.
frames_png() {
  local dir=$1 f
  shift
  rm -rf "$dir"
  "$prefix/bin/pelkin" frames --standard "$optimised" "$@" -o "$dir" >/dev/null
  for f in "$dir"/*.png; do
    convert "$f" -background "$player_background" -flatten "png24:$f"
  done
}

# The MSVC-ABI check: compiled by clang for the MSVC target, no C runtime,
# linked by lld-link against the SDK's pelkin.lib and a kernel32 import
# library made from a .def of the five functions it calls.
msvc_check() { # ARCH SDK_DIR
  local arch=$1 dir=$2 target machine build="$out/msvc-$1" expected std_expected
  case "$arch" in
    i686) target=i686-pc-windows-msvc machine=i386 ;;
    x86_64) target=x86_64-pc-windows-msvc machine=i386:x86-64 ;;
    *) say "$arch: no MSVC target known, MSVC-ABI check skipped"; return 0 ;;
  esac
  mkdir -p "$build"
  expected=$(printf '0x%su,' "${sums[@]}")
  std_expected=$(printf '0x%su,' "${std_sums[@]}")
  # 64-bit Windows has one calling convention: no @N on the names.
  if [ "$machine" = i386 ]; then
    cp "$consumer/msvc/kernel32.def" "$build/kernel32.def"
  else
    sed 's/@[0-9]*$//' "$consumer/msvc/kernel32.def" >"$build/kernel32.def"
  fi
  llvm-dlltool -k -m "$machine" -d "$build/kernel32.def" -l "$build/kernel32.lib"
  clang --target="$target" -O2 -ffreestanding -fno-builtin -fno-stack-protector -Wall -Wextra -Werror \
    -I"$dir/include" -DPELKIN_EXPECTED="${expected%,}" -DPELKIN_STANDARD_EXPECTED="${std_expected%,}" \
    -c "$consumer/msvc/check_frames.c" -o "$build/check_frames.obj"
  lld-link /nologo /entry:start /subsystem:console /nodefaultlib /out:"$build/check_frames.exe" \
    "$build/check_frames.obj" "$dir/lib/pelkin.lib" "$build/kernel32.lib"
  # Beside the SDK's DLL and the sample, as a player ships.
  cp "$build/check_frames.exe" "$sample" "$optimised" "$dir/bin/"
  local result
  if result=$(cd "$dir/bin" && timeout 120 "$wine" check_frames.exe 2>&1); then
    say "$arch: MSVC-ABI program linked with pelkin.lib: $result"
  else
    fail "$arch: MSVC-ABI program: $result"
  fi
  rm -f "$dir/bin/check_frames.exe" "$dir/bin/$(basename "$sample")" "$dir/bin/$(basename "$optimised")"
}

# README.txt as its reader follows it: every path its file list names is
# in the zip, the cl line names only files that are there, and each gcc line
# runs as written in the unzipped folder (gcc standing for the cross
# compiler), its program importing pelkin.dll, or with -static nothing but
# system DLLs.
sdk_readme_check() { # ARCH SDK_DIR
  local arch=$1 dir=$2 copy="$out/readme-lines-$1" word words imports lines=0 before=$failures
  while read -r word _; do
    [ -e "$dir/$word" ] || fail "$arch: README.txt lists $word, which is not in the zip"
  done < <(grep -E '^  (bin|include|lib|examples)/|^  LICENSE' "$dir/README.txt")
  while read -r -a words; do
    for word in "${words[@]:1}"; do
      case "$word" in
        /* | *.exe | user32.lib | gdi32.lib | shell32.lib) ;;
        *) [ -e "$dir/${word//\\//}" ] || fail "$arch: README.txt's cl line names $word, which is not in the zip" ;;
      esac
    done
    lines=$((lines + 1))
  done < <(grep '^  cl ' "$dir/README.txt")
  rm -rf "$copy"
  cp -r "$dir" "$copy"
  while read -r -a words; do
    words[0]="$arch-w64-mingw32-gcc-posix"
    rm -f "$copy/pelkin-player.exe"
    if ! (cd "$copy" && "${words[@]}") >"$copy.log" 2>&1; then
      fail "$arch: README.txt's line does not build: ${words[*]:1}: $(tail -n 20 "$copy.log")"
      continue
    fi
    imports=$("$arch-w64-mingw32-objdump" -p "$copy/pelkin-player.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    case " ${words[*]} " in
      *" -static "*) ! grep -qi "pelkin\|libstdc\|libgcc\|winpthread" <<<"$imports" ||
        fail "$arch: README.txt's static line gives a program that imports $(echo $imports)" ;;
      *) grep -qx "pelkin.dll" <<<"$imports" || fail "$arch: README.txt's line gives a program that does not import pelkin.dll" ;;
    esac
    lines=$((lines + 1))
  done < <(grep '^  gcc ' "$dir/README.txt")
  [ "$lines" -ge 3 ] || fail "$arch: README.txt has $lines build lines, not the cl line and two gcc lines"
  [ "$failures" -ne "$before" ] || say "$arch: README.txt's file list and its $lines build lines hold"
}

# The example player's source, as the SDK ships it, builds on its own
# against the SDK's CMake package (the cross toolchain for the architecture).
example_build() { # ARCH SDK_DIR
  local arch=$1 dir=$2 toolchain build="$out/example-$1"
  toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$out/sdk/build-$arch/CMakeCache.txt")
  if cmake -S "$dir/examples/win32-player" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
       -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dpelkin_DIR="$dir/lib/cmake/pelkin" \
       -DCMAKE_C_FLAGS="-Werror" >"$build.log" 2>&1 &&
     cmake --build "$build" >>"$build.log" 2>&1 && [ -e "$build/pelkin-player.exe" ]; then
    say "$arch: the SDK's example builds on its own against the SDK"
  else
    fail "$arch: the SDK's example does not build on its own: $(tail -n 20 "$build.log")"
  fi
}

# The C consumer again, cross-built by MinGW against the SDK's CMake package
# both ways and run under Wine (the shared one beside the SDK's DLL). The
# compiler's runtime is linked statically, as the DLL itself does, so that
# the programs need no MinGW DLLs beside them.
mingw_consumers() { # ARCH SDK_DIR
  local arch=$1 dir=$2 toolchain link static build result imports
  toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$out/sdk/build-$arch/CMakeCache.txt")
  for link in shared static; do
    static=OFF; [ "$link" = static ] && static=ON
    build="$out/consumer-mingw-$arch-$link"
    if ! { cmake -S "$consumer" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
             -Dpelkin_DIR="$dir/lib/cmake/pelkin" -DPELKIN_CONSUMER_STATIC=$static \
             -DCMAKE_C_FLAGS="-Werror" -DCMAKE_EXE_LINKER_FLAGS="-static" &&
           cmake --build "$build"; } >"$build.log" 2>&1; then
      fail "$arch: MinGW consumer, $link: build: $(tail -n 20 "$build.log")"
      continue
    fi
    imports=$("$arch-w64-mingw32-objdump" -p "$build/pelkin_consumer.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    case "$link" in
      shared) grep -qx "pelkin.dll" <<<"$imports" || fail "$arch: MinGW consumer, $link: does not import pelkin.dll" ;;
      static) ! grep -q "pelkin" <<<"$imports" || fail "$arch: MinGW consumer, $link: imports pelkin.dll" ;;
    esac
    cp "$dir/bin/pelkin.dll" "$build/"
    if result=$(cd "$build" && timeout 120 "$wine" pelkin_consumer.exe "Z:${sample//\//\\}" "${sums[@]}" \
                  --standard "Z:${optimised//\//\\}" "${std_sums[@]}" 2>&1); then
      say "$arch: MinGW consumer, CMake $link: passed"
    else
      fail "$arch: MinGW consumer, CMake $link: $result"
    fi
  done
}

# The example player, started paused on the optimised sample and driven by
# key presses (xdotool, through the X test extension to the focused window);
# after each, its title must show the expected frame and its client area
# that frame as the standard calls deliver it, laid over the background,
# pixel for pixel.
player_window=""
player_check() { # LABEL FRAME PNG
  local label=$1 counter=$2 png=$3 title="" diff="" size cw ch
  for _ in $(seq 40); do
    title=$(xdotool getwindowname "$player_window" 2>/dev/null || true)
    if [[ "$title" == *" - frame $counter/${#std_sums[@]} - "* ]]; then
      # The X window is the client area (Wine leaves the frame and title to
      # a window manager; Xvfb has none); the frame is centred in it.
      if import -window "$player_window" "png:$out/player-shot.png" 2>/dev/null &&
         size=$(identify -format '%w %h' "$out/player-shot.png") && cw=${size% *} ch=${size#* } &&
         convert "$out/player-shot.png" -crop "${width}x${height}+$(((cw - width) / 2))+$(((ch - height) / 2))" \
           +repage "png24:$out/player-crop.png" &&
         diff=$(compare -metric AE "$out/player-crop.png" "$png" null: 2>&1) && [ "$diff" = 0 ]; then
        say "player: $label: title \"$title\", window equals the library's frame"
        return 0
      fi
    fi
    sleep 0.25
  done
  cp "$out/player-shot.png" "$out/player-failed-$counter.png" 2>/dev/null || true
  fail "player: $label: title \"$title\", differing pixels: ${diff:-no screenshot} (want frame $counter, $png)"
}
player_key() { # KEY
  xdotool windowfocus --sync "$player_window" >/dev/null 2>&1 || xdotool windowfocus "$player_window"
  xdotool key "$1"
}

# Milliseconds the player shows frame INDEX for: its delay, with 0 and
# 10 ms shown for 100 ms as browsers do.
shown_ms() {
  local ms
  ms=$(sed -n 's/.*"frame": '"$1"', "delayMs": \([0-9]*\).*/\1/p' <<<"$std_info")
  [ "$ms" -le 10 ] && ms=100
  echo "$ms"
}

player_test() { # SDK_DIR
  local dir=$1 pid f
  (cd "$dir/bin" && exec timeout 300 "$wine" pelkin-player.exe --paused "Z:${optimised//\//\\}") >"$out/player.log" 2>&1 &
  pid=$!
  player_window=$(timeout 60 xdotool search --sync --name '^pelkin-optimised\.gif - frame ' | head -n 1) || true
  if [ -z "$player_window" ]; then
    fail "player: no window within 60 s: $(cat "$out/player.log")"
    kill "$pid" 2>/dev/null || true
    return 0
  fi
  width=$(sed -n 's/.*"width": \([0-9]*\).*/\1/p' <<<"$std_info")
  height=$(sed -n 's/.*"height": \([0-9]*\).*/\1/p' <<<"$std_info")
  local count=${#std_sums[@]} expect="$out/expect-standard" six="$out/expect-six"
  frames_png "$expect"
  # Each frame checked below must be one the six calls show otherwise,
  # or the check would not tell the interfaces apart.
  rm -rf "$six"
  "$prefix/bin/pelkin" frames "$optimised" -o "$six" >/dev/null
  for f in 0000 0003 0006; do
    [ "$(compare -metric AE "$six/frame-$f.png" "$expect/frame-$f.png" null: 2>&1 || true)" != 0 ] ||
      fail "player: frame $f of the optimised sample is the same through both interfaces"
  done
  local first="$expect/frame-0000.png" lastpng
  lastpng="$expect/$(printf 'frame-%04d.png' "$((count - 1))")"

  player_check "opened, paused" 1 "$first"
  player_key Right; player_key Right; player_key Right
  player_check "Right x3" 4 "$expect/frame-0003.png"
  player_key End
  player_check "End: the real last frame" "$count" "$lastpng"
  player_key Home
  player_check "Home" 1 "$first"
  player_key Left
  player_check "Left from the first (wraps)" "$count" "$lastpng"
  player_key Right
  player_check "Right from the last (wraps)" 1 "$first"
  player_key Right
  player_check "Right after a seek" 2 "$expect/frame-0001.png"
  player_key Left
  player_check "Left" 1 "$first"

  # Playing: each frame stays for its own delay, so frame 1 to frame 3
  # takes the first two delays (less some slack for the timer); then the
  # player plays the loop count out and stops on the last frame.
  local started ms want
  want=$(($(shown_ms 0) + $(shown_ms 1)))
  started=$(date +%s%N)
  player_key space
  until [[ "$(xdotool getwindowname "$player_window")" == *" - frame 3/"* ]]; do
    ms=$((($(date +%s%N) - started) / 1000000))
    [ "$ms" -lt 10000 ] || break
    sleep 0.02
  done
  ms=$((($(date +%s%N) - started) / 1000000))
  if [ "$ms" -ge 10000 ]; then
    fail "player: playing, frame 3 not reached within 10 s"
  elif [ "$ms" -lt $((want - 100)) ]; then
    fail "player: playing, two frames in $ms ms where their delays take $want ms"
  else
    say "player: playing, frame 1 to 3 in $ms ms (delays $want ms)"
  fi
  local loops title
  loops=$(sed -n 's/.*"loopCount": \(-\{0,1\}[0-9]*\).*/\1/p' <<<"$std_info")
  if [ "$loops" -ge 0 ]; then
    until title=$(xdotool getwindowname "$player_window") && [[ "$title" == *" - ended - "* ]]; do
      ms=$((($(date +%s%N) - started) / 1000000))
      [ "$ms" -lt 30000 ] || break
      sleep 0.1
    done
    # Each play shows every frame for its delay; the last play ends when
    # the last frame's delay is over.
    local play_ms=0 i
    for ((i = 0; i < count; i++)); do play_ms=$((play_ms + $(shown_ms "$i"))); done
    if [[ "$title" == *" - frame $count/$count - ended - "* ]] && [ "$ms" -ge $(((loops + 1) * play_ms - 300)) ]; then
      say "player: ended on the last frame after $((loops + 1)) plays of $play_ms ms, in $ms ms"
      player_check "ended" "$count" "$lastpng"
    elif [[ "$title" == *" - ended - "* ]]; then
      fail "player: loop count $loops: ended after $ms ms, $((loops + 1)) plays take $((( loops + 1) * play_ms)) ms"
    else
      fail "player: loop count $loops: not ended on the last frame within 30 s (title \"$title\")"
    fi
  fi

  player_key Escape
  if timeout 30 tail --pid="$pid" -f /dev/null; then
    wait "$pid" || fail "player: exit status $? after Escape"
  else
    fail "player: still running 30 s after Escape"
    kill "$pid" 2>/dev/null || true
  fi
}

std_info=$("$prefix/bin/pelkin" info --standard --json "$optimised")
for zip in "${zips[@]}"; do
  name=$(basename "$zip" .zip)
  arch=${name##*-}
  say "$name: unpacked from $(basename "$zip")"
  rm -rf "$out/unzipped/$name"
  mkdir -p "$out/unzipped"
  (cd "$out/unzipped" && unzip -q "$zip")
  dir="$out/unzipped/$name"
  # 64-bit programs go straight to the 64-bit loader: Debian's `wine` starts
  # the 32-bit one, whose hand-over to the other now and then fails under load.
  case "$arch" in
    x86_64) winearch=win64 kind="PE32+ executable (DLL)*x86-64*"
      wine=$(command -v wine64 || echo /usr/lib/wine/wine64) ;;
    *) winearch=win32 kind="PE32 executable (DLL)*Intel 80386*" wine=wine ;;
  esac
  # shellcheck disable=SC2053 # a pattern
  [[ "$(file -b "$dir/bin/pelkin.dll")" == $kind ]] || fail "$name: bin/pelkin.dll is $(file -b "$dir/bin/pelkin.dll")"
  example_build "$arch" "$dir"
  sdk_readme_check "$arch" "$dir"
  xvfb_start "$out" || { fail "$name: no virtual display"; continue; }
  wine_session_start "$out/wine-$arch" "$winearch"
  msvc_check "$arch" "$dir"
  mingw_consumers "$arch" "$dir"
  player_test "$dir"
  stop_all
done

if [ "$failures" -ne 0 ]; then
  say "$failures check(s) failed"
  exit 1
fi
say "passed"
