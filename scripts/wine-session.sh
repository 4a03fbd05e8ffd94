# shellcheck shell=bash
# Sourced by scripts that run Windows programs under Wine, unattended.
#
#   wine_session_start DIR ARCH   # a fresh prefix DIR (ARCH win32 or win64), session held open
#   wine_session_stop             # ends the session; also right for an EXIT trap
#   xvfb_start DIR                # a virtual display of its own, exported as DISPLAY
#   xvfb_stop
#
# Exports WINEPREFIX, WINEARCH, WINEDEBUG and WINEDLLOVERRIDES for what the
# caller runs next. Whatever DISPLAY holds when the session starts is the
# display of every program in it (none: console programs only).

wine_keeper=""
wine_keeper_fifo=""

wine_session_stop() {
  { exec 8>&-; } 2>/dev/null || true
  if [ -n "$wine_keeper" ]; then
    kill "$wine_keeper" 2>/dev/null || true
    wait "$wine_keeper" 2>/dev/null || true
    wine_keeper=""
  fi
  [ -z "${WINEPREFIX:-}" ] || timeout 30 wineserver -k >/dev/null 2>&1 || true
  [ -z "$wine_keeper_fifo" ] || rm -f "$wine_keeper_fifo"
}

wine_session_start() {
  wine_session_stop
  export WINEPREFIX=$1 WINEARCH=$2 WINEDEBUG=-all
  # No prompt to install Mono or Gecko, no menu entries for the prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  (unset DISPLAY WAYLAND_DISPLAY; timeout 300 wineboot -i >/dev/null 2>&1; timeout 300 wineserver -w)
  # Wine's service processes start with the first program of a session and
  # inherit its output: were that a program whose output is read, the read
  # would last until the session ended. A keeper starts them, with output
  # nobody reads, and holds the session until its FIFO is closed.
  wine_keeper_fifo="$WINEPREFIX.keeper"
  rm -f "$wine_keeper_fifo"
  mkfifo "$wine_keeper_fifo"
  timeout 3600 wine cmd /c "set /p line=" <"$wine_keeper_fifo" >/dev/null 2>&1 &
  wine_keeper=$!
  exec 8>"$wine_keeper_fifo"
  timeout 120 wine cmd /c ver >/dev/null 2>&1
}

xvfb_pid=""

xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# Xvfb picks a free display number and writes it to DIR/xvfb.display.
xvfb_start() {
  local dir=$1
  xvfb_stop
  : >"$dir/xvfb.display"
  Xvfb -displayfd 7 -screen 0 640x480x24 -nolisten tcp 7>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/xvfb.display" ] && break
    sleep 0.1
  done
  if ! [ -s "$dir/xvfb.display" ]; then
    echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=":$(head -n 1 "$dir/xvfb.display")"
  export DISPLAY
}
