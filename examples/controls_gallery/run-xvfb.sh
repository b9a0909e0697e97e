#!/bin/sh
# Runs the controls gallery on a virtual X display and leaves its PNG.
#   examples/controls_gallery/run-xvfb.sh [build dir] [out.png]
set -eu
build=${1:-build}
out=${2:-$build/vlcontrols-gallery.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 800x600x24" "$build/bin/vlcontrols_gallery" "$out"
