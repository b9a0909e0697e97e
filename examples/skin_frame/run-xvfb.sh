#!/bin/sh
# Runs the skinned-frame example on a virtual X display and leaves a PNG of the screen
# around its window.
#   examples/skin_frame/run-xvfb.sh [build dir] [out.png]
set -eu
build=${1:-build}
out=${2:-$build/vlskin-frame.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1024x640x24" "$build/bin/vlskin_frame" "$out"
