#!/bin/sh
# Runs the skin gallery on a virtual X display and leaves a PNG of the sample window in
# both looks, side by side.
#   examples/skin_gallery/run-xvfb.sh [build dir] [out.png]
set -eu
build=${1:-build}
out=${2:-$build/vlskin-gallery.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/vlskin_gallery" "$out"
