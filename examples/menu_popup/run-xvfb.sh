#!/bin/sh
# Runs the context-menu example on a virtual X display and leaves a PNG of the screen.
#   examples/menu_popup/run-xvfb.sh [build dir] [out.png]
set -eu
build=${1:-build}
out=${2:-$build/vlmfc-menu.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 640x400x24" "$build/bin/vlmfc_menu_example" "$out"
