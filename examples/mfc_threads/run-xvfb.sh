#!/bin/sh
# Runs the two-UI-thread example on a virtual X display and leaves its two PNGs.
#   examples/mfc_threads/run-xvfb.sh [build dir] [out.png]
set -eu
build=${1:-build}
out=${2:-$build/vlmfc-threads.png}
# A sanitizer build: the xcb platform leaves its D-Bus connection to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 800x480x24" "$build/bin/vlmfc_threads_example" "$out"
