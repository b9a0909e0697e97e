#!/bin/sh
# Runs the list, combo and common controls gallery on a virtual X display and leaves a PNG
# of its window and one of the screen (a combo box dropped, a tool tip shown).
#   examples/controls_list_gallery/run-xvfb.sh [build dir] [window.png] [screen.png]
set -eu
build=${1:-build}
out=${2:-$build/vlmfc-controls-list-gallery.png}
screen=${3:-$build/vlmfc-controls-list-gallery-screen.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 800x480x24" "$build/bin/vlmfc_controls_list_gallery" "$out" "$screen"
