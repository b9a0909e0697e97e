#!/bin/sh
# Runs the control library's gallery on a virtual X display and leaves a PNG of its window
# and one of the screen (with the balloon tips and the message box).
#   examples/plexon_gallery/run-xvfb.sh [build dir] [window.png] [screen.png]
# Under CTest it uses the run's shared Xvfb (VELMOR_TEST_DISPLAY_FILE) when there is one.
set -eu
build=${1:-build}
out=${2:-$build/plexon-gallery.png}
screen=${3:-$build/plexon-gallery-screen.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process,
# so leaks are not looked for here, whatever the caller's options (the last setting wins).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export QT_QPA_PLATFORM=xcb
shared=${VELMOR_TEST_DISPLAY_FILE:+$(cat "$VELMOR_TEST_DISPLAY_FILE" 2>/dev/null || true)}
if [ -n "$shared" ]; then
  DISPLAY=$shared exec "$build/bin/plexon_gallery" "$out" "$screen"
fi
exec xvfb-run -a -s "-screen 0 640x560x24" "$build/bin/plexon_gallery" "$out" "$screen"
