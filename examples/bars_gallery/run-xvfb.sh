#!/bin/sh
# Runs the bars gallery on an X display with a tray host (Debian's trayer) started first,
# and leaves a PNG of the gallery window and one of the whole screen, where the tray shows
# the program's icon.
#   examples/bars_gallery/run-xvfb.sh [build dir] [window.png] [screen.png]
# With VELMOR_TEST_DISPLAY_FILE set (the test run's shared Xvfb) it uses that display and
# insists on the icon being docked; otherwise it starts a virtual display of its own.
set -eu
build=${1:-build}
window=${2:-$build/vlbars-gallery.png}
screen=${3:-$build/vlbars-screen.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process,
# so leaks are not looked for here, whatever the test run asks (the later option wins).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export QT_QPA_PLATFORM=xcb
gallery=$build/bin/vlbars_gallery

run_with_tray() {
  expect=""
  if command -v trayer >/dev/null 2>&1; then
    trayer --edge top --align right --widthtype request --height 32 --SetDockType false \
      --SetPartialStrut false --transparent false &
    tray=$!
    expect=--expect-tray
    sleep 1
  else
    echo "no trayer: the icon has no host to show in"
    tray=""
  fi
  status=0
  "$gallery" "$window" "$screen" $expect || status=$?
  if [ -n "$tray" ]; then
    kill "$tray" 2>/dev/null || true
    wait "$tray" 2>/dev/null || true
  fi
  return $status
}

if [ -n "${VELMOR_TEST_DISPLAY_FILE:-}" ] && [ -s "$VELMOR_TEST_DISPLAY_FILE" ]; then
  DISPLAY=$(cat "$VELMOR_TEST_DISPLAY_FILE")
  export DISPLAY
  run_with_tray
elif [ -n "${VELMOR_BARS_ON_DISPLAY:-}" ]; then
  run_with_tray
else
  VELMOR_BARS_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$build" "$window" "$screen"
fi
