#!/bin/sh
# run-test.sh <vlregsvr> [server.so ...] -- <test program> [args...]
# Gives one test program a program folder and a registry of its own.
set -eu
regsvr=$1; shift
servers=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do servers="$servers $1"; shift; done
[ "$#" -gt 0 ] && shift
home=$(mktemp -d "${TMPDIR:-/tmp}/velmor-test.XXXXXX")
trap 'rm -rf "$home"' EXIT
export VELMOR_HOME="$home/"
export VELMOR_REGISTRY_DIR="$home/registry"
mkdir -p "$VELMOR_REGISTRY_DIR"
# One run of the registration tool for all of them: each start of a sanitizer build costs time.
# shellcheck disable=SC2086
if [ -n "$servers" ]; then "$regsvr" $servers >/dev/null; fi
"$@"
