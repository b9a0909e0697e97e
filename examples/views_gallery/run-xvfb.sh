#!/bin/sh
# Runs the views gallery on a virtual X display and leaves a PNG of its window and one of
# the screen (a person dragged out of the tree, its drag image over the tab strip).
#   examples/views_gallery/run-xvfb.sh [build dir] [window.png] [screen.png]
set -eu
build=${1:-build}
out=${2:-$build/vlmfc-views-gallery.png}
screen=${3:-$build/vlmfc-views-gallery-screen.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 800x560x24" "$build/bin/vlmfc_views_gallery" "$out" "$screen"
