#!/bin/sh
# Runs the drawing gallery on a virtual X display and leaves a PNG of its window.
#   examples/gdi_gallery/run-xvfb.sh [build dir] [out.png]
set -eu
build=${1:-build}
out=${2:-$build/vlmfc-gdi-gallery.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/vlmfc_gdi_gallery" "$out"
