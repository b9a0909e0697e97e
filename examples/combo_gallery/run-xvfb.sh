#!/bin/sh
# Runs the combo gallery on a virtual X display and leaves a PNG of the screen with the
# key/value combo box's list open.
#   examples/combo_gallery/run-xvfb.sh [build dir] [out.png]
set -eu
build=${1:-build}
out=${2:-$build/vlcombo-gallery.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 640x480x24" "$build/bin/vlcombo_gallery" "$out"
