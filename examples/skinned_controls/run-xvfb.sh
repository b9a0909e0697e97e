#!/bin/sh
# Runs the skinned controls gallery on a virtual X display and leaves a PNG of its dialog
# (the pointer on the dial button) and one of the screen (with the hold button's tip).
#   examples/skinned_controls/run-xvfb.sh [build dir] [dialog.png] [screen.png]
set -eu
build=${1:-build}
out=${2:-$build/vlskinned-controls.png}
screen=${3:-$build/vlskinned-controls-screen.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 640x480x24" "$build/bin/vlskinned_controls" "$out" "$screen"
